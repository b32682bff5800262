// The entries the walk matched but did not file, kept for the listed names among them: a listed
// file now unreadable, emptied or replaced by a directory is there, and says why it fails.
#pragma once

#include "collections/PtrArray.h"
#include "collections/SortedPtrArray.h"
#include "platform/FileSize.h"
#include "platform/win32.h"
#include "walk/FileWalk.h"

struct LeftOutEntry {
    DWORD error;     // the system's code; 0 for a directory
    bool directory;
    bool reported;   // as the walk met it: a shortage, which leaves the check unsure
    FileSize size;   // as the search described it
    char name[MAX_PATH];
};

// In name order (platform/NameOrder.h), whatever order the walk met them in. A file left out for
// want of memory, address space or descriptors is also reported as it is met, listed or not: the
// check cannot be whole.
class LeftOutEntries : public SortedPtrArray, public WalkObserver {
public:
    LeftOutEntries();

    ~LeftOutEntries() override;
    bool LeftOut(const WIN32_FIND_DATAA& entry, DWORD error) override;
    bool Unread(const char* name, DWORD error) override;
    int Compare(const void* keyA, const void* keyB) override;
    // A tree's directory that could not be searched holds name (a path below the top): true, with
    // why in error.
    bool UnreadAbove(const char* name, DWORD& error) const;

    const LeftOutEntry& At(int i) const { return *static_cast<const LeftOutEntry*>(GetAt(i)); }

private:
    // The directories that could not be searched, as LeftOutEntry items (few, in walk order).
    PtrArray unread;
};
