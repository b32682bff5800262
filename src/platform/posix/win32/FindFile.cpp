// FindFirstFileA, FindNextFileA and FindClose, FindFirstSearchEntry and FindNextSearchEntry that
// also give each entry's place, and a tree's FindFirstTreeEntry and GetTreeDirectoryId:
// arguments, handles and the last error; the search itself is posix/DirectoryWalk.h.
#include <sys/stat.h>

#include <cerrno>

#include "platform/ErrnoKeeper.h"
#include "platform/SearchOpen.h"
#include "platform/posix/DirectoryWalk.h"
#include "platform/win32.h"

HANDLE FindFirstSearchEntry(LPCSTR pattern, SearchEntry* entry) {
    ErrnoKeeper keep;
    if (pattern == nullptr || entry == nullptr) {
        SetLastError(EINVAL);
        return INVALID_HANDLE_VALUE;
    }
    int error = 0;
    DirectoryWalk* walk = DirectoryWalk::Open(pattern, entry, error);
    if (walk != nullptr) return walk;
    SetLastError(static_cast<DWORD>(error));
    return INVALID_HANDLE_VALUE;
}

HANDLE FindFirstTreeEntry(HANDLE parent, DWORD place, LPCSTR pattern, BOOL unopened, SearchEntry* entry) {
    ErrnoKeeper keep;
    if (pattern == nullptr || entry == nullptr) {
        SetLastError(EINVAL);
        return INVALID_HANDLE_VALUE;
    }
    if (parent != nullptr && !DirectoryWalk::IsWalk(parent)) {
        SetLastError(EBADF);
        return INVALID_HANDLE_VALUE;
    }
    int error = 0;
    DirectoryWalk* walk = DirectoryWalk::OpenTree(static_cast<DirectoryWalk*>(parent), place, pattern,
                                                  unopened != FALSE, entry, error);
    if (walk != nullptr) return walk;
    SetLastError(static_cast<DWORD>(error));
    return INVALID_HANDLE_VALUE;
}

BOOL GetTreeDirectoryId(HANDLE search, LPCSTR, std::uint64_t* volume, std::uint64_t* index) {
    ErrnoKeeper keep;
    if (!DirectoryWalk::IsWalk(search) || volume == nullptr || index == nullptr) {
        SetLastError(EBADF);
        return FALSE;
    }
    // The directory the names are read from, whatever path led there.
    struct stat status;
    if (fstat(static_cast<DirectoryWalk*>(search)->Directory(), &status) != 0) {
        SetLastError(static_cast<DWORD>(errno));
        return FALSE;
    }
    *volume = static_cast<std::uint64_t>(status.st_dev);
    *index = static_cast<std::uint64_t>(status.st_ino);
    return TRUE;
}

BOOL FindNextSearchEntry(HANDLE search, SearchEntry* entry) {
    ErrnoKeeper keep;
    if (!DirectoryWalk::IsWalk(search) || entry == nullptr) {
        SetLastError(EBADF);
        return FALSE;
    }
    int error = 0;
    if (static_cast<DirectoryWalk*>(search)->Next(entry, error)) return TRUE;
    SetLastError(static_cast<DWORD>(error));
    return FALSE;
}

BOOL SearchOpensByPlace() { return TRUE; }

HANDLE FindFirstFileA(LPCSTR fileName, WIN32_FIND_DATAA* findData) {
    if (findData == nullptr) {
        SetLastError(EINVAL);
        return INVALID_HANDLE_VALUE;
    }
    SearchEntry entry;
    const HANDLE search = FindFirstSearchEntry(fileName, &entry);
    if (search != INVALID_HANDLE_VALUE) *findData = entry.data;
    return search;
}

BOOL FindNextFileA(HANDLE findFile, WIN32_FIND_DATAA* findData) {
    if (findData == nullptr) {
        SetLastError(EBADF);
        return FALSE;
    }
    SearchEntry entry;
    if (FindNextSearchEntry(findFile, &entry) == FALSE) return FALSE;
    *findData = entry.data;
    return TRUE;
}

BOOL FindClose(HANDLE findFile) {
    ErrnoKeeper keep;
    if (!DirectoryWalk::IsWalk(findFile)) {
        SetLastError(EBADF);
        return FALSE;
    }
    const int error = static_cast<DirectoryWalk*>(findFile)->Close();
    if (error == 0) return TRUE;
    SetLastError(static_cast<DWORD>(error));
    return FALSE;
}
