#include "platform/posix/EntryOpen.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/FileIo.h"

namespace {

// Opens a regular file of the directory into entry; false, with errno set, when it cannot be opened.
bool OpenRegular(int directory, const char* name, WalkedEntry& entry) {
    const int fd = openat(directory, name, kOpenFlags);
    if (fd < 0) return false;
    const int error = DescribeOpened(fd, entry.status);
    if (error != 0) {
        close(fd);
        errno = error;
        return false;
    }
    entry.fd = fd;
    return true;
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

int StatEntryAt(int directory, const char* name, struct stat& status) {
    if (fstatat(directory, name, &status, 0) == 0) return 0;
    if (fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) == 0) return 0;
    return errno;
}
