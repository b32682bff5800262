// One directory search: the matching names of one directory in the listing's order, the directory's
// descriptor they are opened relative to, and the read-ahead that opens and reads the next few
// files together (posix/ReadAhead.h).
//
// Owner: the search handle FindFirstFileA returns is the object itself; FindClose frees it. One
// thread at a time walks a search (Win32 asks the same of a find handle); several searches may run
// on several threads at once, each with its own names and read-ahead. Nothing is shared between
// searches.
//
// Every entry the search yielded is opened by its place (OpenAt), never by path text, relative to
// the directory descriptor its name was read from, from any thread until Close: a directory
// re-pointed meanwhile cannot mix names and contents. Next describes an entry without holding a
// descriptor for it; what the listing shows of a file comes from the one descriptor OpenAt opens.
// A worker with a read-ahead of its own fills it from the same descriptor (Directory) and names.
//
// Errors: the calls here return errno values and leave errno as they found it only where they say
// so; the Win32 calls over them (posix/win32/) set the last error.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "platform/SearchOpen.h"
#include "platform/posix/EntryOpen.h"
#include "platform/posix/NameTable.h"
#include "platform/posix/OpenFile.h"
#include "platform/win32.h"

class OpenBatch;
class ReadAhead;

class DirectoryWalk {
public:
    // The search of pattern (a directory part, then a wildcard over names) with its first entry in
    // first; null, with error set, when it cannot be made or matches nothing.
    static DirectoryWalk* Open(const char* pattern, SearchEntry* first, int& error);
    // The search of one directory of a tree (platform/SearchOpen.h, FindFirstTreeEntry): it also
    // keeps every directory, "." and ".." never. parent null: pattern's directory, as Open has it;
    // else the directory at place of parent (a tree's search), opened relative to parent's
    // directory and never through a link (ELOOP or ENOTDIR), and only pattern's last component
    // is used. unopened: no read-ahead, every entry yielded unopened, as after Defer (described
    // when the names cannot all be held).
    static DirectoryWalk* OpenTree(DirectoryWalk* parent, DWORD place, const char* pattern, bool unopened,
                                   SearchEntry* first, int& error);
    // True when handle is a live search.
    static bool IsWalk(HANDLE handle);

    // The next entry; false at the end (error ENOENT) or when the directory cannot be read.
    bool Next(SearchEntry* entry, int& error);
    // Ends the search and frees it; the error of closing the directory, or 0 (the search is freed
    // all the same).
    int Close();

    // The descriptor the search's names are opened relative to, open until Close.
    int Directory() const { return dirfd(directory); }
    // The matching names in the listing's order; empty when there was no memory to hold them all
    // (the search then yields the directory's own order, and only one by one).
    const NameTable& Names() const { return names; }
    // Never the same for two searches of the process, for telling them apart (posix/OpenBatch.h):
    // a new search may sit where a closed one was, with its directory at the same descriptor.
    std::uint64_t Serial() const { return serial; }

    // From the next entry on, yields names alone, each unopened (platform/SearchOpen.h). False
    // when the names are not held in the listing's order (there was no memory for them all): the
    // search goes on as before.
    bool Defer();
    // The entry at place, opened and described as Next would have yielded it, into entry and
    // findData: through batch's last fill when it holds it (posix/OpenBatch.h), else the search's
    // own read-ahead's when that holds it, else by itself. Any thread, at once with others, until
    // Close. False, with error set, when nothing by that name is there any more (Next would have
    // passed it over); ENOMEM for a place the search can no longer name (platform/SearchOpen.h).
    bool OpenAt(DWORD place, OpenBatch* batch, WalkedEntry& entry, WIN32_FIND_DATAA* findData, int& error);
    // findData for the entry name whose status is status, as Next yields it.
    static void Describe(const char* name, const struct stat& status, WIN32_FIND_DATAA* findData);

private:
    DirectoryWalk() = default;
    ~DirectoryWalk() = default;

    // A search of names matching namePattern (a tree's when tree), with nothing read yet; null,
    // with error set, without memory for it.
    static DirectoryWalk* Make(const char* namePattern, bool tree, int& error);
    // The search of pattern's directory by path; null, with error set, as Open.
    static DirectoryWalk* OpenByPath(const char* pattern, bool tree, bool unopened, SearchEntry* first, int& error);
    // Reads directory's names (the search's now) and yields the first into first; false, with
    // the search closed and error set, when it yields nothing.
    bool Start(DIR* opened, bool unopened, SearchEntry* first, int& error);
    // The name parent yielded at place, copied into name; 0, or the errno when it cannot be named
    // (ENOMEM for a place an unsorted search no longer holds, as OpenAt).
    int NameOfPlace(DWORD place, char (&name)[MAX_PATH]) const;
    // Whether the entry read is one the search yields, and its entry type as the search holds it:
    // in a tree's search a DT_UNKNOWN that does not match is looked at, to keep a directory.
    bool Keeps(const dirent* item, unsigned char& type) const;
    // The entry type of the entry name of the directory itself, a link as a link; DT_UNKNOWN
    // when it cannot be looked at.
    unsigned char TypeHere(const char* name) const;

    // Status of sorted name i: from the read-ahead's last fill, filling it with the next names
    // when i is past its window, else by itself. 0, or the errno when nothing is there.
    int DescribeSorted(std::size_t i, struct stat& status);
    // Sorted name i opened from the search's read-ahead when its last fill holds it; false, with
    // nothing done, when it does not. With lock held.
    bool OpenFromWindow(std::size_t i, WalkedEntry& entry, bool& opened);
    // The directory's next entry the search keeps, in its own order, and its type as Keeps has
    // it; null at its end, with error set.
    const dirent* ReadMatching(unsigned char& type, int& error);
    // Reads every matching name and sorts them; false when they cannot all be held (the
    // directory is then read again from its start, in its own order).
    bool ReadSorted();
    // Stops the search's read-ahead, if it has one; with lock held.
    void StopReadAhead();

    // Kept first: a HANDLE's kind is read through its first member.
    HandleKind kind;
    DIR* directory;
    char namePattern[MAX_PATH];
    // A tree's search (OpenTree): every directory kept too, and each flagged when unopened.
    bool tree;
    std::uint64_t serial;
    // Names in the listing's order; with no memory for them all, the directory's own order instead.
    bool sorted;
    // Yielding names alone, unopened (Defer).
    bool deferred;
    NameTable names;
    std::size_t next;
    // Over the read-ahead and its window, and the last entry of an unsorted search: the search
    // fills them as it walks, OpenAt may read them from another thread.
    mutable std::mutex lock;
    // The read-ahead, null when there is none, and which names were last given to it:
    // [windowStart, windowEnd), read when windowFilled.
    ReadAhead* readAhead;
    std::size_t windowStart;
    std::size_t windowEnd;
    bool windowFilled;
    // Unsorted: the entry yielded last, the only one it can still open by place.
    bool lastHeld;
    DWORD lastPlace;
    unsigned char lastType;
    char lastName[MAX_PATH];
};
