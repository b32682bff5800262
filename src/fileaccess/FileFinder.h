// Walks the directory entries that match one wildcard pattern; or, for a pattern whose last
// directory is "**" ("[DIR/]**/WILDCARD"), the files that match WILDCARD in DIR and in every
// directory below it, a tree's.
//
// A tree is walked depth first in the listing's order where the system yields each directory in
// it (natively): a directory's entries by name, each subdirectory gone into where its name sorts.
// Each entry belongs to the SearchDirectory it was found in (Directory), which gives it its path
// below the top; a directory whose name WILDCARD matches is yielded as one before its contents,
// the others are gone into unseen. Not gone into: symbolic links (natively the search refuses to
// go through one), reparse points (Windows), a directory met again below itself (a bind mount),
// "." and "..". A directory that cannot be searched, and a path too long for a listing's name
// (MAX_PATH - 1 bytes below the top), are yielded as an entry that is Unread, named by the
// directory it stands in and its own name, for the walk to report in its place.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fileaccess/SearchDirectory.h"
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

    // The pattern is a tree's.
    bool Tree() const { return tree; }
    // A tree's top directory could not be searched for its own reasons (no leave to read it), not
    // because it is missing or holds nothing: true, with its name as typed ("DIR", "." for none)
    // in name (MAX_PATH chars) and why in error.
    bool TopRefused(char* name, DWORD& error) const;
    // For a tree's pattern, the length of its top's directory part ("DIR/", 0 for none); -1 for
    // any other pattern.
    static int TreeTopLength(const char* pattern);
    // The directory the current entry was found in, held for as long as the entry is on its way
    // through the walk: each call holds it once more, and Release lets it go once. Null where the
    // pattern is no tree's (the search is then Search()).
    SearchDirectory* HoldDirectory();
    void Release(SearchDirectory* directory);
    // Searches open now: those being walked and those whose entries are still held.
    int OpenSearches() const { return openSearches; }
    // Directories gone into so far, the top included.
    std::uint64_t DirectoriesWalked() const { return directoriesWalked; }
    // The current entry is no file but a directory that could not be searched, or a name whose
    // path below the top is too long; UnreadError says why. Its name is the entry's.
    bool Unread() const { return unread; }
    DWORD UnreadError() const { return unreadError; }
    // The current entry is Unread for want of memory or descriptors that others may hold: once
    // they are let go, the next Next goes into its directory again. False for any other entry.
    bool RetryUnread();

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
    // The same for an entry named name, written into path (2 * MAX_PATH chars); any thread. In a
    // tree, the path below the top of directory (held) stands between them.
    void PathOf(const char* name, char* path) const;
    void PathOf(const SearchDirectory* directory, const char* name, char* path) const;
    // Where the entry named name of directory stands below the top ("a/b/name"), into path
    // (MAX_PATH chars); false when it does not fit.
    static bool NameBelowTop(const SearchDirectory* directory, const char* name, char* path);

private:
    // One search call: the first, or the next; false when it yields no entry.
    bool Advance();
    // The tree's next entry, in the order above.
    bool NextInTree();
    // Goes into the directory named name at place of the current one; true when its search
    // yielded a first entry (into entry), false when there is nothing to walk there (or it is
    // Unread: unread says so).
    bool GoDown(DWORD place, const char* name);
    // The current directory's search is over: back up to its parent.
    void GoUp();
    // A directory made and counted, or null (no memory: reported).
    SearchDirectory* MakeDirectory(SearchDirectory* parent, const char* name);
    // Its search closed and it freed, when it is passed and nothing holds it.
    void CloseIfDone(SearchDirectory* directory);
    void Free(SearchDirectory* directory);
    // Every directory given back: the walk is over or made again.
    void FreeTree();
    // The current entry made Unread, for error; directory: it could not be gone into.
    void MarkUnread(DWORD error, bool directory);

    HANDLE handle;
    char pattern[MAX_PATH];
    bool first;
    SearchEntry entry;
    bool shortOfResources;
    DWORD firstError;
    std::size_t directoryLength;  // of the pattern's directory part, separator included
    char path[2 * MAX_PATH];
    // A tree's: the files' wildcard, the directory being walked and the one its current entry is
    // of, every directory held (a list through SearchDirectory::nextLive), and a directory the
    // current entry names, gone into at the next call.
    bool tree = false;
    bool deferring = false;
    char wildcard[MAX_PATH];
    SearchDirectory* current = nullptr;
    SearchDirectory* entryDirectory = nullptr;
    SearchDirectory* live = nullptr;
    bool goDown = false;
    DWORD goDownPlace;
    char goDownName[MAX_PATH];
    int openSearches = 0;
    std::uint64_t directoriesWalked;
    bool unread;
    DWORD unreadError;
    // The entry is Unread because its directory could not be gone into (not for its length).
    bool unreadDirectory = false;
};
