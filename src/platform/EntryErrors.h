// What a failed search, open or mapping says of the name itself, for a caller that looks a name up
// after the walk: not there at all, there but refused, a directory, or a file with no bytes.
#pragma once

#include "platform/win32.h"

#if defined(_WIN32)
// The name, or a directory on its way, does not exist.
inline bool IsNotFound(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }
// A search of "DIRECTORY\*" that yields nothing failed for the directory itself, not for want of
// entries (a drive's root holds no "." to match).
inline bool IsSearchRefused(DWORD error) { return error != ERROR_FILE_NOT_FOUND && error != ERROR_NO_MORE_FILES; }
// The system's word for a directory where a file was expected: what CreateFileA says of one.
inline constexpr DWORD kIsDirectoryError = ERROR_ACCESS_DENIED;
// What CreateFileMappingA says of a file with no bytes to map.
inline bool IsEmptyFileError(DWORD error) { return error == ERROR_FILE_INVALID; }
// The system's word for a path longer than it takes (a pattern of MAX_PATH characters or more).
inline constexpr DWORD kNameTooLongError = ERROR_FILENAME_EXCED_RANGE;
// A tree's directory that yields nothing for its own reasons: empty of what the walk looks for,
// gone since its parent was read, or no directory any more.
inline bool IsDirectoryPassedOver(DWORD error) {
    // Wine says ERROR_INVALID_NAME of "FILE\*" where a directory was replaced by a file.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES || error == ERROR_PATH_NOT_FOUND ||
           error == ERROR_DIRECTORY || error == ERROR_INVALID_NAME;
}
#else
// The POSIX layer's errors are errno values.
inline bool IsNotFound(DWORD error) { return error == ENOENT || error == ENOTDIR; }
// Every directory holds ".", which "*" matches: a search of "DIRECTORY/*" fails only for the
// directory itself.
inline bool IsSearchRefused(DWORD) { return true; }
inline constexpr DWORD kIsDirectoryError = EISDIR;
// What the layer's CreateFileMappingA says of a regular file with no bytes to map (a FIFO or a
// device gets ENODEV).
inline bool IsEmptyFileError(DWORD error) { return error == EINVAL; }
inline constexpr DWORD kNameTooLongError = ENAMETOOLONG;
// Nothing that matches (or gone: the same ENOENT), no directory any more, or a symbolic link,
// which a tree's walk does not follow.
inline bool IsDirectoryPassedOver(DWORD error) { return error == ENOENT || error == ENOTDIR || error == ELOOP; }
#endif
