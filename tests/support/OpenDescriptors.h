// How many descriptors this process holds, from /proc/self/fd: POSIX, Linux's listing.
#pragma once

#include <cstddef>
#include <filesystem>

inline std::size_t OpenDescriptors() {
    std::size_t n = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd"); it != std::filesystem::directory_iterator(); ++it)
        ++n;
    return n;
}
