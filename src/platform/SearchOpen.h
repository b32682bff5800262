// A search whose entries are opened where they are digested, on other threads than the search's:
// the search yields each name at once, unopened, and whoever digests the entry opens and
// describes it by its place in the search, never by path text, so a directory re-pointed during
// the walk cannot mix names and contents. Several threads open entries of one search at once,
// each through a batch of its own (a ring of its own on POSIX).
//
// Natively every entry a search yielded, described or unopened, is opened by its place, so that
// all files of a walk are opened one way. A search that could not hold its names (no memory for
// them all: it yields the directory's own order then, and refuses DeferSearchOpens) opens by place
// only the entry it yielded last, until its next call; an earlier place fails with ENOMEM.
//
// Windows describes entries from the directory itself, with no open to save, and opens by path:
// there a search refuses (DeferSearchOpens is false), goes on yielding whole entries, each at
// place 0, and OpenSearchEntry is not supported.
#pragma once

#include <cstdint>

#include "platform/win32.h"

// An entry as a search yielded it, with its place in the search.
struct SearchEntry {
    WIN32_FIND_DATAA data;  // as FindFirstFileA/FindNextFileA yield it; for an entry yielded
                            // unopened, its cFileName alone (the rest zero; a tree's
                            // directory also FILE_ATTRIBUTE_DIRECTORY)
    DWORD place;            // its place in the search, for OpenSearchEntry
    BOOL unopened;          // yielded by name alone (after DeferSearchOpens)
};

// FindFirstFileA and FindNextFileA that also say where the entry stands.
HANDLE FindFirstSearchEntry(LPCSTR pattern, SearchEntry* entry);
BOOL FindNextSearchEntry(HANDLE search, SearchEntry* entry);

// The search of one directory of a tree: like FindFirstSearchEntry(pattern), and it also yields
// every directory there whatever its name ("." and ".." never), each flagged
// FILE_ATTRIBUTE_DIRECTORY even when yielded unopened, so that the walk knows where to go down
// without describing a file. FindNextSearchEntry and FindClose go on with it.
//   parent null: pattern's own directory, by path.
//   parent a tree search: natively the directory is parent's entry at place, opened relative to
//   parent's directory (whatever has been renamed meanwhile) and never through a symbolic link
//   (a link there fails, ELOOP or ENOTDIR); only pattern's last component is used then. Windows
//   opens pattern's directory by path (pattern names it with the walk's own names), and ignores
//   parent and place.
//   unopened: every entry, the first too, is yielded by name alone (as after DeferSearchOpens),
//   so that no file is read ahead on the walk's thread. Windows ignores it.
// Windows filters nothing by name: it yields what FindFirstFileA yields for the directory's "*",
// links and junctions with FILE_ATTRIBUTE_REPARSE_POINT; the caller matches file names itself.
// (Wine 8 flags a Linux link to a directory so, 0x410; a link to a file is a plain file, 0x20,
// and a dangling link is not yielded at all.)
// INVALID_HANDLE_VALUE with the last error when the directory cannot be searched or yields nothing.
HANDLE FindFirstTreeEntry(HANDLE parent, DWORD place, LPCSTR pattern, BOOL unopened, SearchEntry* entry);

// What identifies the directory search reads (natively its device and inode; on Windows the
// volume's serial and the file index of directoryPath, the path it was opened by, "" the current
// directory), for telling a directory met again below itself. FALSE when it cannot be told.
// Wine 8 gives the inode as the index, the same through a link or a bind mount, but a serial of 0
// for every file system it reads none from (tmpfs, devtmpfs, proc): their roots, inode 1 each,
// look alike there (Z:\dev and Z:\dev\shm).
BOOL GetTreeDirectoryId(HANDLE search, LPCSTR directoryPath, std::uint64_t* volume, std::uint64_t* index);

// Whether this build opens a search's entries by place (OpenSearchEntry): TRUE natively, FALSE on
// Windows, where a file is opened by path with CreateFileA.
BOOL SearchOpensByPlace();

// From its next entry on, search (FindFirstFileA's) yields its entries unopened. False when it
// cannot, and goes on yielding whole entries.
BOOL DeferSearchOpens(HANDLE search);

// One thread's batch of opens; null when there is no memory for one. It is used on that thread
// alone, and closed before the search is.
HANDLE CreateOpenBatch();
BOOL CloseOpenBatch(HANDLE batch);

// The entries at places[0..count) of search (count at most kOpenBatchSize) are about to be
// opened in turn: batch opens, describes and reads them together where it can. With cachedOnly
// it reads only bytes the system's cache holds, so that it never waits on the device: a file
// that is not all there is read when its view is made, as a large file is. Windows reads nothing
// ahead, and ignores it.
inline constexpr int kOpenBatchSize = 32;
void PrepareSearchOpens(HANDLE batch, HANDLE search, const DWORD* places, int count, bool cachedOnly = false);

// The entry at place of search, described into findData as FindNextFileA would have yielded it,
// and opened as CreateFileA opens it: *file is its handle, or INVALID_HANDLE_VALUE with the last
// error set when it could not be opened (findData still describes it), or without an error for a
// directory, which is never opened. FALSE, with the last error set, when nothing by that name is
// there any more: the search would have passed it over. batch may be null (one open by itself).
BOOL OpenSearchEntry(HANDLE batch, HANDLE search, DWORD place, WIN32_FIND_DATAA* findData, HANDLE* file);
