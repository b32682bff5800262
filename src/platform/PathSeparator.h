// Where a path's directory part ends: one rule for the finder, which joins the pattern's directory
// to each name, and for the POSIX layer's search and CreateFileA, which split a path by it too.
#pragma once

#include <cstddef>

// True for a character after which a path's last component starts: '/' on POSIX; on Windows also
// '\' and the ':' of a drive ("C:*.txt").
constexpr bool IsPathSeparator(char c) {
#if defined(_WIN32)
    return c == '\\' || c == '/' || c == ':';
#else
    return c == '/';
#endif
}

// Length of the directory part of path, its last separator included; 0 when it has none. The
// last component (a name, or a pattern) starts there.
constexpr std::size_t DirectoryPartLength(const char* path) {
    std::size_t length = 0;
    for (std::size_t i = 0; path[i] != '\0'; ++i) {
        if (IsPathSeparator(path[i])) length = i + 1;
    }
    return length;
}

// Length of path's first length characters as a directory is named in a report: its separators
// at the end dropped ("sub/" is "sub"), but for a root ("/", and on Windows "C:" keeps its ':' and
// "C:\" its separator). 0 for none: the current directory, named ".".
constexpr std::size_t ShownDirectoryLength(const char* path, std::size_t length) {
    while (length > 1 && IsPathSeparator(path[length - 1]) && path[length - 1] != ':') --length;
    return length;
}
