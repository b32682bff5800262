// Walks the directory entries that match one wildcard pattern.
#pragma once

#include <cstddef>

#include "platform/SearchOpen.h"
#include "platform/win32.h"

class FileFinder {
public:
    FileFinder();
    // Ends a search still open.
    ~FileFinder();

    FileFinder(const FileFinder&) = delete;
    FileFinder& operator=(const FileFinder&) = delete;

    // Ends a search still open, then forgets any pattern and entry: handle back to 0, first true.
    void Init();
    // Init, then take text as the pattern. A pattern longer than MAX_PATH - 1 characters is not
    // cut short (that could match other files): it matches nothing.
    void SetPattern(const char* text);
    // Moves to the next matching entry; false at the end of the walk or on any failure. An entry
    // whose name does not fit the entry record is reported (the name is too long) and passed over;
    // a walk that ends for want of memory or descriptors is reported as it ends.
    bool Next();
    // The walk ended early for want of memory or descriptors, not at the directory's end or for
    // the directory's own reasons; the last error says which, and it has been reported.
    bool ShortOfResources() const { return shortOfResources; }
    // The system's code for why the first search call yielded nothing (no such directory, no
    // leave to read it, no entry that matches); 0 when it yielded an entry or was not made.
    DWORD FirstSearchError() const { return firstError; }
    // Once the first entry is yielded: from the next on, the search yields each entry unopened
    // (platform/SearchOpen.h), its name alone, for SearchOpener to open by its place on whichever
    // thread digests it. False when the search cannot, and goes on yielding whole entries.
    bool DeferOpens();
    // The search, for opening its deferred entries (fileaccess/SearchOpener.h).
    HANDLE Search() const { return handle; }
    // Ends the search; safe when it never started or matched nothing.
    void Close();
    // Ends the search and forgets how it ended, the pattern kept: the next Next is a first call
    // again. For a first call that failed for want of what others held, once they let it go.
    void Restart();

    // The current entry, valid after a Next that returned true.
    const WIN32_FIND_DATAA& Entry() const { return entry.data; }
    // The current entry's place in the search, for SearchOpener (0 on Windows).
    DWORD Place() const { return entry.place; }
    // The current entry was yielded by name alone (DeferOpens): SearchOpener describes it.
    bool Unopened() const { return entry.unopened != FALSE; }
    // Whether this build opens the search's entries by place (SearchOpener) rather than by Path.
    bool OpensByPlace() const { return SearchOpensByPlace() != FALSE; }
    // The path to open the current entry by: the pattern's directory part, then the entry's name.
    const char* Path();
    // The same for an entry named name, written into path (2 * MAX_PATH chars); any thread.
    void PathOf(const char* name, char* path) const;

private:
    // One search call: the first, or the next; false when it yields no entry.
    bool Advance();

    HANDLE handle;
    char pattern[MAX_PATH];
    bool first;
    SearchEntry entry;
    bool shortOfResources;
    DWORD firstError;
    std::size_t directoryLength;  // of the pattern's directory part, separator included
    char path[2 * MAX_PATH];
};
