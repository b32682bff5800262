// FindFirstFileA, FindNextFileA and FindClose: arguments, handles and the last error; the search
// itself is posix/DirectoryWalk.h.
#include "platform/ErrnoKeeper.h"
#include "platform/posix/DirectoryWalk.h"
#include "platform/win32.h"

// Checks arguments and passes the search on to a DirectoryWalk, whose own pointer serves as the
// HANDLE, so the later calls test it with IsWalk before casting it back.
HANDLE FindFirstFileA(LPCSTR fileName, WIN32_FIND_DATAA* findData) {
    ErrnoKeeper keep;
    if (fileName == nullptr || findData == nullptr) {
        SetLastError(EINVAL);
        return INVALID_HANDLE_VALUE;
    }
    DirectoryWalk* walk = DirectoryWalk::Open(fileName, findData);
    // A null walk must become INVALID_HANDLE_VALUE, which is -1 and not null.
    return walk != nullptr ? static_cast<HANDLE>(walk) : INVALID_HANDLE_VALUE;
}

BOOL FindNextFileA(HANDLE findFile, WIN32_FIND_DATAA* findData) {
    ErrnoKeeper keep;
    // A null findData is also reported as EBADF here, where FindFirstFileA gives EINVAL.
    if (!DirectoryWalk::IsWalk(findFile) || findData == nullptr) {
        SetLastError(EBADF);
        return FALSE;
    }
    return static_cast<DirectoryWalk*>(findFile)->Next(findData) ? TRUE : FALSE;
}

BOOL FindClose(HANDLE findFile) {
    ErrnoKeeper keep;
    if (!DirectoryWalk::IsWalk(findFile)) {
        SetLastError(EBADF);
        return FALSE;
    }
    return static_cast<DirectoryWalk*>(findFile)->Close() ? TRUE : FALSE;
}
