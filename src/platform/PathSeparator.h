// What ends the directory part of a path, beside FileSize: the other small difference of the builds.
#pragma once

// True for a character after which a path's last component starts: '/' on POSIX; on Windows also
// '\' and the ':' of a drive ("C:*.txt").
constexpr bool IsPathSeparator(char c) {
#if defined(_WIN32)
    return c == '\\' || c == '/' || c == ':';
#else
    return c == '/';
#endif
}
