// FindFirstFileA, FindNextFileA and FindClose over one directory descriptor, with Windows wildcard
// rules and NTFS's habit of yielding names in order.
//
// The search reads the whole directory first and yields the matching names in the listing's own
// order (posix/NameTable.h), so the list above files every record at its end. Each entry is looked
// at and, when it is a regular file, opened once relative to the directory descriptor
// (posix/WalkedEntry.h); what the entry shows comes from that descriptor, and the search offers it
// to CreateFileA until it moves on. Yielding sorted names, the search has the files among the next
// few opened and read together (posix/WalkBatch.h) when it can, one by one when it cannot.
#include <dirent.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/ErrnoKeeper.h"
#include "platform/PathSeparator.h"
#include "platform/posix/FileTimes.h"
#include "platform/posix/Handles.h"
#include "platform/posix/NameTable.h"
#include "platform/posix/WalkBatch.h"
#include "platform/posix/WalkedEntry.h"
#include "platform/posix/Wildcard.h"
#include "platform/win32.h"

namespace {

struct SearchHandle {
    HandleKind kind;
    DIR* directory;
    char directoryPart[MAX_PATH];  // of the pattern, as given, separator included
    char namePattern[MAX_PATH];
    // Names in the listing's order; with no memory for them all, the directory's own order instead.
    bool sorted;
    NameTable names;
    std::size_t next;
    BatchWindow batch;
};

// The directory's next entry that matches, in the directory's own order; null at its end, or
// when it cannot be read, with the last error saying which.
const dirent* ReadMatching(SearchHandle* search) {
    for (;;) {
        errno = 0;
        const dirent* item = readdir(search->directory);
        if (item == nullptr) {
            SetLastError(errno != 0 ? static_cast<DWORD>(errno) : ENOENT);
            return nullptr;
        }
        if (std::strlen(item->d_name) < static_cast<std::size_t>(MAX_PATH) &&
            WildcardMatch(search->namePattern, item->d_name)) {
            return item;
        }
    }
}

// Reads every matching name of the directory and puts them in the listing's order. False when
// they cannot all be held; the directory is then read again from its start, in its own order.
bool ReadSorted(SearchHandle* search) {
    // A failing read ends the walk as its end does: what was read is still yielded.
    while (const dirent* item = ReadMatching(search)) {
        if (!search->names.Append(item->d_name, item->d_type)) {
            search->names.Free();
            rewinddir(search->directory);
            return false;
        }
    }
    search->names.Sort();
    return true;
}

// Fills findData from the walked entry name and offers the entry to CreateFileA.
void Yield(SearchHandle* search, const char* name, const WalkedEntry& walked, WIN32_FIND_DATAA* findData) {
    const struct stat& status = walked.status;
    std::memset(findData, 0, sizeof *findData);
    findData->dwFileAttributes = S_ISDIR(status.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    findData->ftCreationTime = FileTimeOf(status.st_ctim);
    findData->ftLastAccessTime = FileTimeOf(status.st_atim);
    findData->ftLastWriteTime = FileTimeOf(status.st_mtim);
    const auto size = static_cast<std::uint64_t>(status.st_size);
    findData->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    findData->nFileSizeLow = static_cast<DWORD>(size);
    std::strncpy(findData->cFileName, name, MAX_PATH - 1);
    OfferWalkedEntry(search, dirfd(search->directory), search->directoryPart, name, walked);
}

// The next entry that matches; false at the end of the directory.
bool NextMatch(SearchHandle* search, WIN32_FIND_DATAA* findData) {
    // The entry yielded before is over, unless CreateFileA took it.
    WithdrawWalkedEntry(search);
    WalkedEntry walked;
    if (search->sorted) {
        while (search->next < search->names.Count()) {
            const std::size_t i = search->next++;
            if (WalkSortedName(search, dirfd(search->directory), search->names, i, search->batch, walked)) {
                Yield(search, search->names.NameAt(i), walked, findData);
                return true;
            }
        }
        SetLastError(ENOENT);
        return false;
    }
    while (const dirent* item = ReadMatching(search)) {
        if (OpenEntryAt(dirfd(search->directory), item->d_name, item->d_type, walked)) {
            Yield(search, item->d_name, walked, findData);
            return true;
        }
    }
    return false;
}

// Ends the search; the last error is that of closedir when it fails.
bool Release(SearchHandle* search) {
    WithdrawWalkedEntry(search);
    EndWalkBatch(search);
    const bool closed = closedir(search->directory) == 0;
    if (!closed) SetLastError(static_cast<DWORD>(errno));
    search->names.Free();
    search->kind = HandleKind{};
    std::free(search);
    return closed;
}

}  // namespace

HANDLE FindFirstFileA(LPCSTR fileName, WIN32_FIND_DATAA* findData) {
    ErrnoKeeper keep;
    if (fileName == nullptr || findData == nullptr) {
        SetLastError(EINVAL);
        return INVALID_HANDLE_VALUE;
    }
    const std::size_t directoryLength = DirectoryPartLength(fileName);
    if (fileName[directoryLength] == '\0' || std::strlen(fileName) >= static_cast<std::size_t>(MAX_PATH)) {
        SetLastError(ENOENT);
        return INVALID_HANDLE_VALUE;
    }
    auto* search = static_cast<SearchHandle*>(std::malloc(sizeof(SearchHandle)));
    if (search == nullptr) {
        SetLastError(ENOMEM);
        return INVALID_HANDLE_VALUE;
    }
    search->kind = HandleKind::Search;
    std::memcpy(search->directoryPart, fileName, directoryLength);
    search->directoryPart[directoryLength] = '\0';
    std::strcpy(search->namePattern, fileName + directoryLength);
    search->names = NameTable{};
    search->next = 0;
    search->batch = BatchWindow{};
    // The directory part names the directory with its separator ("sub/", "/"): opendir takes it so.
    search->directory = opendir(directoryLength == 0 ? "." : search->directoryPart);
    if (search->directory == nullptr) {
        SetLastError(static_cast<DWORD>(errno));
        std::free(search);
        return INVALID_HANDLE_VALUE;
    }
    search->sorted = ReadSorted(search);
    // Without a batch (another search holds it, or no ring), each file is opened by itself.
    if (search->sorted) StartWalkBatch(search);
    if (!NextMatch(search, findData)) {
        const DWORD error = GetLastError();
        Release(search);
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    return search;
}

BOOL FindNextFileA(HANDLE findFile, WIN32_FIND_DATAA* findData) {
    ErrnoKeeper keep;
    if (!IsHandleOf(findFile, HandleKind::Search) || findData == nullptr) {
        SetLastError(EBADF);
        return FALSE;
    }
    return NextMatch(static_cast<SearchHandle*>(findFile), findData) ? TRUE : FALSE;
}

BOOL FindClose(HANDLE findFile) {
    ErrnoKeeper keep;
    if (!IsHandleOf(findFile, HandleKind::Search)) {
        SetLastError(EBADF);
        return FALSE;
    }
    return Release(static_cast<SearchHandle*>(findFile)) ? TRUE : FALSE;
}
