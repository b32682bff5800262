// One directory search: the matching names of one directory in the listing's order, the directory's
// descriptor they are opened relative to, the read-ahead that opens and reads the next few files
// together (posix/ReadAhead.h), and the entry yielded last, on offer to CreateFileA.
//
// Owner: the search handle FindFirstFileA returns is the object itself; FindClose frees it. One
// thread at a time uses a search (Win32 asks the same of a find handle); several searches may run
// on several threads at once, each with its own names, read-ahead and offer. The offers of all
// searches stand on one guarded board, the only state the searches share: CreateFileA on a thread
// takes over only the entry a search yielded to that same thread.
//
// For a walk that opens files on other threads than the search's: the search hands out its names
// by position (Names, once it is open: they do not change after) and opens any of them by identity,
// relative to the directory descriptor it read them from, never by path text (OpenName, from any
// thread, until FindClose). A worker with a read-ahead of its own fills it from the same
// descriptor (Directory) and names. A directory re-pointed meanwhile cannot mix names and
// contents: every open is relative to the directory the names came from.
#pragma once

#include <dirent.h>

#include <cstddef>
#include <thread>

#include "platform/posix/EntryOpen.h"
#include "platform/posix/NameTable.h"
#include "platform/posix/OpenFile.h"
#include "platform/win32.h"

class OpenBatch;
class ReadAhead;

class DirectoryWalk {
public:
    // The search of pattern (a directory part, then a wildcard over names) with its first entry in
    // findData; null, with the last error set, when it cannot be made or matches nothing.
    static DirectoryWalk* Open(const char* pattern, WIN32_FIND_DATAA* findData);
    // True when handle is a live search.
    static bool IsWalk(HANDLE handle);

    // The next entry in findData; false at the end, with the last error set.
    bool Next(WIN32_FIND_DATAA* findData);
    // Ends the search and frees it; false, with the last error set, when closing the directory
    // failed (the search is freed all the same).
    bool Close();

    // The descriptor the search's names are opened relative to, open until Close.
    int Directory() const { return dirfd(directory); }
    // The matching names in the listing's order; empty when there was no memory to hold them all
    // (the search then yields the directory's own order, and only one by one).
    const NameTable& Names() const { return names; }
    // Name i of Names as the layer opens an entry (posix/EntryOpen.h), relative to Directory; any
    // thread may call it at once with others, until Close. False, with errno set, when nothing by
    // that name is there any more.
    bool OpenName(std::size_t i, WalkedEntry& entry) const {
        return OpenEntryAt(Directory(), names.NameAt(i), names.TypeAt(i), entry);
    }

    // From the next entry on, yields names alone, each unopened (platform/SearchOpen.h): its
    // data comes from OpenAt on whichever thread opens it. False when the names are not held in
    // the listing's order (there was no memory for them all): the search goes on as before.
    bool Defer();
    // Name i of Names opened and described as Next would have yielded it, into entry and
    // findData, through batch's last fill when it holds name i (posix/OpenBatch.h; batch may be
    // null). Any thread, at once with others, until Close. False, with errno set, when nothing
    // by that name is there any more (Next would have passed it over).
    bool OpenAt(std::size_t i, OpenBatch* batch, WalkedEntry& entry, WIN32_FIND_DATAA* findData) const;
    // findData for the entry name as walked describes it, as Next yields it.
    static void Describe(const char* name, const WalkedEntry& walked, WIN32_FIND_DATAA* findData);

    // When path names the entry a search yielded last to this thread, true with that entry in
    // entry, its descriptor now the caller's: the offer is then over, and a second open of the
    // path opens it anew. The path names it when its last component is the entry's name exactly
    // and its directory part is the search's, either as text (the same components, "." and empty
    // ones aside: "sub//name" and "sub/./name" are "sub/name") or as the same directory now.
    // False for any other path, or with nothing on offer.
    static bool TakeOffer(const char* path, WalkedEntry& entry);

private:
    DirectoryWalk() = default;
    ~DirectoryWalk() = default;

    // Sorted name i walked: from the read-ahead's last fill, filling it with the next names when
    // i is past its window, else by itself.
    bool WalkSorted(std::size_t i, WalkedEntry& walked);
    // The directory's next matching entry in its own order; null at its end, with the last error.
    const dirent* ReadMatching();
    // Reads every matching name and sorts them; false when they cannot all be held (the
    // directory is then read again from its start, in its own order).
    bool ReadSorted();
    // Fills findData from entry name and puts the entry on offer.
    void Yield(const char* name, const WalkedEntry& walked, WIN32_FIND_DATAA* findData);
    // Ends the offer, closing the descriptor nobody took over.
    void Withdraw();

    // Kept first: a HANDLE's kind is read through its first member.
    HandleKind kind;
    DIR* directory;
    char directoryPart[MAX_PATH];  // of the pattern, as given, separator included
    char namePattern[MAX_PATH];
    // Names in the listing's order; with no memory for them all, the directory's own order instead.
    bool sorted;
    // Yielding names alone, unopened (Defer).
    bool deferred;
    NameTable names;
    std::size_t next;
    // The read-ahead, null when there is none, and which names were last given to it:
    // [windowStart, windowEnd), read when windowFilled.
    ReadAhead* readAhead;
    std::size_t windowStart;
    std::size_t windowEnd;
    bool windowFilled;

    // The entry on offer, while offered: its name, the thread it was yielded to, and the board's
    // links; guarded by the board's lock.
    bool offered;
    char offerName[MAX_PATH];
    std::thread::id offeredTo;
    WalkedEntry offer;
    DirectoryWalk* boardPrevious;
    DirectoryWalk* boardNext;
    friend class OfferBoard;
};
