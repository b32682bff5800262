// Errors that are the machine's, not the file's: out of memory or out of descriptors. A file left
// out for one of these makes the listing incomplete, which the run must not pass over in silence.
#pragma once

#include <cstdint>

#include "platform/win32.h"

// Files the process may hold open at once, for a walk that keeps some open on purpose (a tree's
// directories): natively the descriptor limit (RLIMIT_NOFILE's soft one); Windows sets no limit
// that a walk comes near.
#if defined(_WIN32)
inline std::uint64_t OpenFilesAllowed() { return 1u << 24; }
#else
std::uint64_t OpenFilesAllowed();
#endif

#if defined(_WIN32)
inline bool IsResourceShortage(DWORD error) {
    return error == ERROR_TOO_MANY_OPEN_FILES || error == ERROR_NOT_ENOUGH_MEMORY;
}
#else
// The POSIX layer's errors are errno values; ERROR_NOT_ENOUGH_MEMORY is its ENOMEM.
inline bool IsResourceShortage(DWORD error) {
    return error == EMFILE || error == ENFILE || error == ENOMEM;
}
#endif
