// Files put out of the page cache, so that reading them would wait on the device: written back
// first (fsync), then dropped (POSIX_FADV_DONTNEED), which clean pages of a disk's file system obey
// and a file system in memory ignores.
#pragma once

#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdint>
#include <string>

// Why files in directory cannot be put out of the cache, or empty when they can.
inline std::string WhyNotDroppable(const std::string& directory) {
    struct statfs system;
    if (statfs(directory.c_str(), &system) != 0) return "cannot statfs " + directory;
    const auto type = static_cast<std::uint32_t>(system.f_type);
    // tmpfs, ramfs: the cache is where the bytes live.
    if (type == 0x01021994u || type == 0x858458f6u) return directory + " is in memory: its pages cannot be dropped";
    return "";
}

// Writes back and drops the cached pages of path; false when it cannot.
inline bool DropFromCache(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool dropped = fsync(fd) == 0 && posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    close(fd);
    return dropped;
}

// Reads length bytes of path from offset, bringing them into the cache, and no more: the read
// asks the kernel to read nothing ahead; false when it cannot.
inline bool Touch(const std::string& path, std::uint64_t offset, std::size_t length) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    std::string buffer(length, '\0');
    const ssize_t got = pread(fd, buffer.data(), length, static_cast<off_t>(offset));
    close(fd);
    return got == static_cast<ssize_t>(length);
}
