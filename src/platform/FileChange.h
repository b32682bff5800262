// Whether a file changed while its bytes were read: what its open handle says of it (size and
// change time) before the first byte is read and after the last, compared as GNU tar compares them
// before it says "file changed as we read it". Nothing keeps other writers out of a file on POSIX
// (nor, under Wine, host processes): a file cut and written again while it is read can give a
// whole-length read of bytes it never held at once.
#pragma once

#include <cstdint>

#include "platform/win32.h"

// What is compared: natively the fstat's size and st_ctim (a change of the bytes or of their
// times moves it, and no call can set it back); on Windows the size and last-write time that
// GetFileSizeEx and GetFileTime give for the handle.
struct FileState {
    std::uint64_t size = 0;
    std::int64_t seconds = 0;       // natively of st_ctim; on Windows the FILETIME's high half
    std::int64_t fraction = 0;      // natively nanoseconds; on Windows the FILETIME's low half
    bool operator==(const FileState&) const = default;
};

// How file stood when the bytes its next views show were read or will be: natively the fstat its
// handle was opened with, which comes before any read of it (the read-ahead's too); on Windows,
// whose views are read only once mapped, the handle's state now. False, with the last error set,
// when it cannot be told.
bool FileStateBefore(HANDLE file, FileState& state);
// How file stands now, by the same handle. False, with the last error set, when it cannot be told.
bool FileStateNow(HANDLE file, FileState& state);
// For a second read of file: natively its handle is described anew (its size for the mappings to
// come, FileStateBefore) and whatever was read ahead of it is forgotten, so that its next views
// read the file itself; nothing to do on Windows. False, with the last error set, when it cannot.
bool RenewFileState(HANDLE file);

// The last error of a file that changed while it was read, the one a file cut short gets: EIO
// natively, ERROR_READ_FAULT on Windows.
DWORD FileChangedError();
