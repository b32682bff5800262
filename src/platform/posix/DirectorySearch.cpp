// FindFirstFileA, FindNextFileA and FindClose over opendir/readdir with Windows wildcard rules.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/posix/ErrnoKeeper.h"
#include "platform/posix/Handles.h"
#include "platform/posix/Wildcard.h"
#include "platform/win32.h"

namespace {

struct SearchHandle {
    HandleKind kind;
    DIR* directory;
    char namePattern[MAX_PATH];
};

constexpr std::int64_t kUnixEpochInFileTimeSeconds = 11'644'473'600;  // 1601-01-01 to 1970-01-01

// 100 ns intervals since 1601-01-01 UTC. A time outside what a FILETIME can hold is set to a value
// the time conversions refuse, so it can never be shown as some other date.
FILETIME ToFileTime(const struct timespec& time) {
    constexpr std::int64_t kLimitSeconds = INT64_MAX / 10'000'000 - kUnixEpochInFileTimeSeconds;
    std::uint64_t ticks = UINT64_MAX;
    if (time.tv_sec >= -kUnixEpochInFileTimeSeconds && time.tv_sec < kLimitSeconds) {
        ticks = static_cast<std::uint64_t>(time.tv_sec + kUnixEpochInFileTimeSeconds) * 10'000'000 +
                static_cast<std::uint64_t>(time.tv_nsec / 100);
    }
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// Fills the entry for name from what it refers to; false when it has vanished meanwhile.
bool Describe(DIR* directory, const char* name, WIN32_FIND_DATAA* findData) {
    struct stat status;
    const int dirFd = dirfd(directory);
    if (fstatat(dirFd, name, &status, 0) != 0 &&
        fstatat(dirFd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return false;
    }
    std::memset(findData, 0, sizeof *findData);
    findData->dwFileAttributes = S_ISDIR(status.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    findData->ftCreationTime = ToFileTime(status.st_ctim);
    findData->ftLastAccessTime = ToFileTime(status.st_atim);
    findData->ftLastWriteTime = ToFileTime(status.st_mtim);
    const auto size = static_cast<std::uint64_t>(status.st_size);
    findData->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    findData->nFileSizeLow = static_cast<DWORD>(size);
    std::strncpy(findData->cFileName, name, MAX_PATH - 1);
    return true;
}

// The next entry that matches; false at the end of the directory.
bool NextMatch(SearchHandle* search, WIN32_FIND_DATAA* findData) {
    for (;;) {
        errno = 0;
        const dirent* item = readdir(search->directory);
        if (item == nullptr) {
            SetLastError(errno != 0 ? static_cast<DWORD>(errno) : ENOENT);
            return false;
        }
        if (std::strlen(item->d_name) >= static_cast<std::size_t>(MAX_PATH)) continue;
        if (WildcardMatch(search->namePattern, item->d_name) &&
            Describe(search->directory, item->d_name, findData)) {
            return true;
        }
    }
}

}  // namespace

HANDLE FindFirstFileA(LPCSTR fileName, WIN32_FIND_DATAA* findData) {
    ErrnoKeeper keep;
    if (fileName == nullptr || findData == nullptr) {
        SetLastError(EINVAL);
        return INVALID_HANDLE_VALUE;
    }
    const char* slash = std::strrchr(fileName, '/');
    const char* namePattern = slash != nullptr ? slash + 1 : fileName;
    const std::size_t dirLength = slash != nullptr ? static_cast<std::size_t>(slash - fileName) : 0;
    if (*namePattern == '\0' || std::strlen(fileName) >= static_cast<std::size_t>(MAX_PATH)) {
        SetLastError(ENOENT);
        return INVALID_HANDLE_VALUE;
    }

    char directoryName[MAX_PATH];
    if (slash == nullptr) {
        std::strcpy(directoryName, ".");
    } else if (dirLength == 0) {
        std::strcpy(directoryName, "/");
    } else {
        std::memcpy(directoryName, fileName, dirLength);
        directoryName[dirLength] = '\0';
    }

    auto* search = static_cast<SearchHandle*>(std::malloc(sizeof(SearchHandle)));
    if (search == nullptr) {
        SetLastError(ENOMEM);
        return INVALID_HANDLE_VALUE;
    }
    search->kind = HandleKind::Search;
    std::strcpy(search->namePattern, namePattern);
    search->directory = opendir(directoryName);
    if (search->directory == nullptr) {
        SetLastError(static_cast<DWORD>(errno));
        std::free(search);
        return INVALID_HANDLE_VALUE;
    }
    if (!NextMatch(search, findData)) {
        const DWORD error = GetLastError();
        closedir(search->directory);
        std::free(search);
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
    auto* search = static_cast<SearchHandle*>(findFile);
    const int result = closedir(search->directory);
    if (result != 0) SetLastError(static_cast<DWORD>(errno));
    search->kind = HandleKind{};
    std::free(search);
    return result == 0 ? TRUE : FALSE;
}
