// RLIMIT_NOFILE lowered, while alive, to leave exactly a given number of descriptors free: POSIX
// numbers descriptors from the lowest free one, and the limit bounds the number.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>

#include <cerrno>

#include <gtest/gtest.h>

// The limit that leaves exactly left numbers free.
inline rlim_t LimitLeaving(int left) {
    int fd = 0;
    for (int free = 0; free < left; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) ++free;
    }
    while (fcntl(fd, F_GETFD) != -1) ++fd;
    return static_cast<rlim_t>(fd);
}

class DescriptorLimit {
public:
    explicit DescriptorLimit(int left) {
        EXPECT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
        const rlimit limited{LimitLeaving(left), saved.rlim_max};
        EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &limited), 0);
    }
    ~DescriptorLimit() { EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0); }
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;

private:
    rlimit saved{};
};
