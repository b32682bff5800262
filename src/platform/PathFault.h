// Errors that are the path's, not the file's: the walk yielded the entry, but the path it is opened
// by is too long for the open call, or holds a name the call refuses. Left out in silence, such a
// file would go missing from a listing that looks whole.
#pragma once

#include "platform/win32.h"

#if defined(_WIN32)
// Under Wine a name from a Linux file system may hold characters Windows forbids (* ? " < > |):
// the walk yields it, the open refuses it.
inline bool IsPathFault(DWORD error) {
    return error == ERROR_FILENAME_EXCED_RANGE || error == ERROR_INVALID_NAME;
}
#else
// The POSIX layer's errors are errno values; ERROR_FILENAME_EXCED_RANGE is its ENAMETOOLONG.
inline bool IsPathFault(DWORD error) { return error == ERROR_FILENAME_EXCED_RANGE; }
#endif
