// FindFirstFileA, FindNextFileA and FindClose over one directory descriptor, with Windows wildcard
// rules and NTFS's habit of yielding names in order.
//
// The search reads the whole directory first and yields the matching names in the listing's own
// order (platform/NameOrder.h), so the list above files every record at its end. Each entry that
// is a regular file is opened here, once, relative to the directory descriptor; its size, type and
// time come from fstat of that descriptor, and CreateFileA of the entry takes the descriptor over
// (posix/WalkedEntry.h). Nothing else is opened: directories, FIFOs, sockets and devices are
// known from the entry's type or fstatat, and opening a FIFO would release a writer blocked on it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/FaultSeam.h"
#include "platform/NameOrder.h"
#include "platform/ErrnoKeeper.h"
#include "platform/posix/Handles.h"
#include "platform/posix/WalkedEntry.h"
#include "platform/posix/Wildcard.h"
#include "platform/win32.h"

namespace {

// The matching names of the directory, each stored as its d_type byte, the name and a NUL.
struct NameTable {
    char* bytes;
    std::size_t used;
    std::size_t room;
    std::size_t* starts;  // offset of each entry in bytes, in the order yielded
    std::size_t count;
    std::size_t slots;
};

struct SearchHandle {
    HandleKind kind;
    DIR* directory;
    char namePattern[MAX_PATH];
    // Names in the listing's order; with no memory for them all, the directory's own order instead.
    bool sorted;
    NameTable names;
    std::size_t next;
    WalkedEntry walked;
};

// The search whose entry CreateFileA may take over: the one that yielded last.
SearchHandle* lastYielded = nullptr;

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

void FreeNames(NameTable& names) {
    std::free(names.bytes);
    std::free(names.starts);
    names = NameTable{};
}

// Room for one more entry of length bytes; false, with the table as it was, when there is none.
bool MakeRoom(NameTable& names, std::size_t length) {
    if (FaultInjected(FaultPoint::SearchNames)) return false;
    if (names.used + length > names.room) {
        std::size_t room = names.room == 0 ? 16384 : names.room * 2;
        while (room < names.used + length) room *= 2;
        char* bytes = static_cast<char*>(std::realloc(names.bytes, room));
        if (bytes == nullptr) return false;
        names.bytes = bytes;
        names.room = room;
    }
    if (names.count == names.slots) {
        const std::size_t slots = names.slots == 0 ? 1024 : names.slots * 2;
        auto* starts = static_cast<std::size_t*>(std::realloc(names.starts, slots * sizeof(std::size_t)));
        if (starts == nullptr) return false;
        names.starts = starts;
        names.slots = slots;
    }
    return true;
}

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
        const std::size_t length = std::strlen(item->d_name);
        if (!MakeRoom(search->names, length + 2)) {
            FreeNames(search->names);
            rewinddir(search->directory);
            return false;
        }
        NameTable& names = search->names;
        names.starts[names.count++] = names.used;
        names.bytes[names.used] = static_cast<char>(item->d_type);
        std::memcpy(names.bytes + names.used + 1, item->d_name, length + 1);
        names.used += length + 2;
    }
    const char* bytes = search->names.bytes;
    std::sort(search->names.starts, search->names.starts + search->names.count,
              [bytes](std::size_t a, std::size_t b) { return CompareNames(bytes + a + 1, bytes + b + 1) < 0; });
    return true;
}

// The descriptor of the entry yielded before, unless CreateFileA took it over.
void DropWalked(SearchHandle* search) {
    if (search->walked.fd >= 0) close(search->walked.fd);
    search->walked.fd = -1;
    search->walked.name[0] = '\0';
    if (lastYielded == search) lastYielded = nullptr;
}

// Opens a regular file of the directory; -1, with errno set, when it cannot be opened.
int OpenEntry(int directory, const char* name, struct stat& status) {
    const int fd = openat(directory, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    if (fstat(fd, &status) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    // Replaced by something else since the directory was read: not the file it named.
    if (!S_ISREG(status.st_mode)) {
        close(fd);
        errno = ENODEV;
        return -1;
    }
    return fd;
}

// Looks at the entry name of type type (a d_type) and fills findData and the search's walked
// entry; false when it has vanished meanwhile.
bool Describe(SearchHandle* search, const char* name, unsigned char type, WIN32_FIND_DATAA* findData) {
    const int directory = dirfd(search->directory);
    WalkedEntry& walked = search->walked;
    struct stat status;
    int fd = -1;
    int openError = 0;
    if (type == DT_REG) {
        fd = OpenEntry(directory, name, status);
        if (fd < 0) openError = errno;
    }
    if (fd < 0) {
        if (fstatat(directory, name, &status, 0) != 0) {
            // A link that leads nowhere is yielded with the link's own data, and cannot be opened.
            openError = errno;
            if (fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return false;
        } else if (S_ISREG(status.st_mode) && type != DT_REG) {
            // A link to a regular file, or a file system that gives no types.
            fd = OpenEntry(directory, name, status);
            if (fd < 0) openError = errno;
        }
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

    std::strcpy(walked.name, name);
    walked.fd = fd;
    // Anything but a file or a dangling link yields a handle that cannot be mapped, never an error.
    walked.openError = S_ISREG(status.st_mode) || S_ISLNK(status.st_mode) ? openError : 0;
    walked.mode = status.st_mode;
    walked.size = size;
    lastYielded = search;
    return true;
}

// The next entry that matches; false at the end of the directory.
bool NextMatch(SearchHandle* search, WIN32_FIND_DATAA* findData) {
    DropWalked(search);
    if (search->sorted) {
        while (search->next < search->names.count) {
            const char* entry = search->names.bytes + search->names.starts[search->next++];
            if (Describe(search, entry + 1, static_cast<unsigned char>(entry[0]), findData)) return true;
        }
        SetLastError(ENOENT);
        return false;
    }
    while (const dirent* item = ReadMatching(search)) {
        if (Describe(search, item->d_name, item->d_type, findData)) return true;
    }
    return false;
}

void Release(SearchHandle* search) {
    DropWalked(search);
    FreeNames(search->names);
    search->kind = HandleKind{};
    std::free(search);
}

}  // namespace

bool TakeWalkedEntry(const char* path, WalkedEntry& entry) {
    SearchHandle* search = lastYielded;
    if (search == nullptr || search->walked.name[0] == '\0') return false;
    const std::size_t prefix = search->walked.prefixLength;
    if (std::strncmp(path, search->walked.prefix, prefix) != 0 ||
        std::strcmp(path + prefix, search->walked.name) != 0) {
        return false;
    }
    entry = search->walked;
    // Taken over once: the descriptor is the caller's now, and a second open resolves the path.
    search->walked.fd = -1;
    search->walked.name[0] = '\0';
    lastYielded = nullptr;
    return true;
}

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
    search->names = NameTable{};
    search->next = 0;
    search->walked.fd = -1;
    search->walked.name[0] = '\0';
    search->walked.prefixLength = slash != nullptr ? dirLength + 1 : 0;
    std::memcpy(search->walked.prefix, fileName, search->walked.prefixLength);
    search->walked.prefix[search->walked.prefixLength] = '\0';
    search->directory = opendir(directoryName);
    if (search->directory == nullptr) {
        SetLastError(static_cast<DWORD>(errno));
        std::free(search);
        return INVALID_HANDLE_VALUE;
    }
    search->sorted = ReadSorted(search);
    if (!NextMatch(search, findData)) {
        const DWORD error = GetLastError();
        closedir(search->directory);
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
    auto* search = static_cast<SearchHandle*>(findFile);
    const int result = closedir(search->directory);
    if (result != 0) SetLastError(static_cast<DWORD>(errno));
    Release(search);
    return result == 0 ? TRUE : FALSE;
}
