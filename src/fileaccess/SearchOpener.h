// One thread's opens of the entries a search yielded unopened (FileFinder::DeferOpens): each
// entry described and opened by its place in the search, the next few together through a batch of
// the thread's own (platform/SearchOpen.h), failures reported as MappedFile::OpenForReading
// reports them.
//
// Owner: the thread that made it, alone, while the search is open.
#pragma once

#include <cstdint>

#include "platform/win32.h"

class FileFinder;

class SearchOpener {
public:
    // Opens entries of finder's search; with batch false each is opened by itself (the walk's
    // own thread, where nothing is opened ahead).
    SearchOpener(const FileFinder& finder, bool batch);
    ~SearchOpener();
    SearchOpener(const SearchOpener&) = delete;
    SearchOpener& operator=(const SearchOpener&) = delete;

    // The entries at places[0..count) are opened next, in turn: opened together where they can be;
    // with cachedOnly, read ahead only from the system's cache (PrepareSearchOpens). Of the
    // finder's search, or of search (one of a tree's directories, fileaccess/SearchDirectory.h).
    void Prepare(const DWORD* places, int count, bool cachedOnly = false) { Prepare(search, places, count, cachedOnly); }
    void Prepare(HANDLE of, const DWORD* places, int count, bool cachedOnly);
    static constexpr int kPrepared = 32;

    // How an entry came out of Open.
    struct Opened {
        bool there = false;  // false: gone since the search read its name, passed over as it would be
        WIN32_FIND_DATAA entry{};  // as the search would have yielded it
        HANDLE file = INVALID_HANDLE_VALUE;  // its handle; INVALID_HANDLE_VALUE for a directory, or
                                             // when it could not be opened (error then says why)
        bool shortOfResources = false;
        DWORD error = 0;
    };
    // The entry at place, described and opened; a failure to open it reported unless keepErrors.
    Opened Open(DWORD place, bool keepErrors) { return Open(search, place, keepErrors); }
    Opened Open(HANDLE of, DWORD place, bool keepErrors);

private:
    HANDLE search;
    HANDLE batch;
};
