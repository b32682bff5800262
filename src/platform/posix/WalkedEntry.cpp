#include "platform/posix/WalkedEntry.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/PathSeparator.h"
#include "platform/posix/WalkBatch.h"
#include "platform/win32.h"

namespace {

// The entry the search yielded last, while it is on offer; the layer's only record of it.
struct Offer {
    const void* search;         // null when nothing is on offer
    int directory;
    const char* directoryPart;  // the search's own text
    char name[MAX_PATH];
    WalkedEntry entry;
};
Offer lastYielded{};

// Opens a regular file of the directory into entry; false, with errno set, when it cannot be opened.
bool OpenRegular(int directory, const char* name, WalkedEntry& entry) {
    const int fd = openat(directory, name, kOpenFlags);
    if (fd < 0) return false;
    if (fstat(fd, &entry.status) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return false;
    }
    // Replaced by something else since the directory was read: not the file it named.
    if (!S_ISREG(entry.status.st_mode)) {
        close(fd);
        errno = ENODEV;
        return false;
    }
    entry.fd = fd;
    return true;
}

// The next component of a directory part from *at on, "." and empty ones passed over; its length,
// 0 at the end.
std::size_t NextComponent(const char*& at, const char* end) {
    for (;;) {
        while (at < end && IsPathSeparator(*at)) ++at;
        const char* start = at;
        while (at < end && !IsPathSeparator(*at)) ++at;
        const std::size_t length = static_cast<std::size_t>(at - start);
        if (length != 1 || *start != '.') {
            at = start;
            return length;
        }
    }
}

// Two directory parts that name the same directory whatever the file system holds: both absolute
// or both relative, with the same components once "." and empty ones are left out.
bool SameDirectoryText(const char* a, std::size_t aLength, const char* b, std::size_t bLength) {
    if ((aLength > 0 && IsPathSeparator(a[0])) != (bLength > 0 && IsPathSeparator(b[0]))) return false;
    const char* aEnd = a + aLength;
    const char* bEnd = b + bLength;
    for (;;) {
        const std::size_t aPart = NextComponent(a, aEnd);
        const std::size_t bPart = NextComponent(b, bEnd);
        if (aPart != bPart || std::memcmp(a, b, aPart) != 0) return false;
        if (aPart == 0) return true;
        a += aPart;
        b += bPart;
    }
}

// The directory part of a path (directoryLength bytes of it) is the searched directory itself.
bool SameDirectoryNow(const char* path, std::size_t directoryLength, int directory) {
    char part[MAX_PATH];
    if (directoryLength >= sizeof part) return false;
    std::memcpy(part, path, directoryLength);
    part[directoryLength] = '\0';
    struct stat named;
    struct stat searched;
    return fstatat(AT_FDCWD, directoryLength == 0 ? "." : part, &named, 0) == 0 &&
           fstat(directory, &searched) == 0 && named.st_dev == searched.st_dev &&
           named.st_ino == searched.st_ino;
}

}  // namespace

bool OpenEntryAt(int directory, const char* name, unsigned char type, WalkedEntry& entry) {
    entry = WalkedEntry{};
    entry.fd = -1;
    if (type == DT_REG) {
        if (OpenRegular(directory, name, entry)) return true;
        return DescribeEntryAt(directory, name, type, errno, entry);
    }
    return DescribeEntryAt(directory, name, type, 0, entry);
}

bool DescribeEntryAt(int directory, const char* name, unsigned char type, int openError, WalkedEntry& entry) {
    entry = WalkedEntry{};
    entry.fd = -1;
    entry.openError = openError;
    if (fstatat(directory, name, &entry.status, 0) != 0) {
        // A link that leads nowhere is described by the link's own data, and cannot be opened.
        entry.openError = errno;
        if (fstatat(directory, name, &entry.status, AT_SYMLINK_NOFOLLOW) != 0) return false;
    } else if (S_ISREG(entry.status.st_mode) && type != DT_REG) {
        // A link to a regular file, or a file system that gives no types.
        if (!OpenRegular(directory, name, entry)) entry.openError = errno;
    }
    // Anything but a file or a dangling link yields a handle that cannot be mapped, never an error.
    const mode_t mode = entry.status.st_mode;
    if (!S_ISREG(mode) && !S_ISLNK(mode)) entry.openError = 0;
    return true;
}

void OfferWalkedEntry(const void* search, int directory, const char* directoryPart, const char* name,
                      const WalkedEntry& entry) {
    if (lastYielded.search != nullptr) WithdrawWalkedEntry(lastYielded.search);
    lastYielded.search = search;
    lastYielded.directory = directory;
    lastYielded.directoryPart = directoryPart;
    std::strcpy(lastYielded.name, name);
    lastYielded.entry = entry;
}

bool TakeWalkedEntry(const char* path, WalkedEntry& entry) {
    if (lastYielded.search == nullptr) return false;
    const std::size_t directoryLength = DirectoryPartLength(path);
    if (std::strcmp(path + directoryLength, lastYielded.name) != 0) return false;
    const char* part = lastYielded.directoryPart;
    if (!SameDirectoryText(path, directoryLength, part, std::strlen(part)) &&
        !SameDirectoryNow(path, directoryLength, lastYielded.directory)) {
        return false;
    }
    entry = lastYielded.entry;
    // Taken over once: the descriptor is the caller's now.
    lastYielded = Offer{};
    return true;
}

void WithdrawWalkedEntry(const void* search) {
    if (search == nullptr || lastYielded.search != search) return;
    if (lastYielded.entry.fd >= 0) CloseDescriptor(lastYielded.entry.fd);
    lastYielded = Offer{};
}
