#include "platform/posix/FileIo.h"

#include <unistd.h>

#include <cerrno>

#include "platform/ResourceShortage.h"
#include "platform/posix/FileReadHook.h"

bool ReadWhole(int fd, unsigned char* buffer, std::size_t length, std::uint64_t offset) {
    std::size_t done = 0;
    BeforeFileRead(fd);
    while (done < length) {
        const ssize_t got = pread(fd, buffer + done, length - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

int DescribeOpened(int fd, struct stat& status) {
    if (fstat(fd, &status) != 0) return errno;
    return S_ISREG(status.st_mode) ? 0 : ENODEV;
}

bool IsShortageErrno(int error) { return IsResourceShortage(static_cast<DWORD>(error)); }
