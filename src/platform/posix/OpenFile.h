// What the layer's file and mapping HANDLEs point at. A handle is a heap record tagged with its
// kind, so CloseHandle and FindClose can refuse a handle of the wrong kind instead of misusing it.
//
// Owner: the caller's handle, and each mapping and view made from it (posix/Views.h), all holders
// of the one record; the last to let go closes the descriptor and frees it. As with Win32's
// handles, different files may be used from different threads at once, and one file's mappings
// and views may be let go on threads other than the one that opened it.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>

#include "platform/posix/EntryOpen.h"
#include "platform/win32.h"

enum class HandleKind : std::uint32_t {
    File = 0x46494C45,
    Mapping = 0x4D415050,
    Search = 0x53524348,
    Thread = 0x54485244,  // posix/Threads.h
    OpenBatch = 0x4F42415A,  // posix/OpenBatch.h
};

// An open file. Its mappings and mapped views hold it too, so the caller may close the file handle
// as soon as the mapping is made, and the mapping once the view is: the descriptor is closed when
// the last of them lets go.
struct FileHandle {
    HandleKind kind;     // File while the caller holds the handle; cleared by CloseHandle
    mode_t mode;         // from the fstat at open
    std::uint64_t size;  // likewise
    std::atomic<int> holders;  // the caller's handle, its mappings and its mapped views
    // The descriptor (-1 when not opened: not a regular file; or once closed), the read-ahead
    // that opened it and the bytes it read ahead, as the open gave them.
    WalkedEntry entry;
};

struct MappingHandle {
    HandleKind kind;
    FileHandle* file;  // held until the mapping is closed
    std::uint64_t size;
};

// True when handle is a live handle of that kind; false for null and INVALID_HANDLE_VALUE.
inline bool IsHandleOf(HANDLE handle, HandleKind kind) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           *static_cast<const HandleKind*>(handle) == kind;
}

// A file handle that takes over entry (its descriptor and its hold of a read-ahead); null, with
// nothing taken, when there is no memory for it.
FileHandle* MakeFileHandle(const WalkedEntry& entry);

// The handle CreateFileA gives for walked, which it takes over whatever comes of it: a file handle;
// or INVALID_HANDLE_VALUE with error set when its open failed (walked.openError) or there is no
// memory for the handle.
HANDLE HandleOfEntry(WalkedEntry& walked, int& error);

// One more holder of file.
inline void HoldFile(FileHandle* file) { file->holders.fetch_add(1); }

// One holder fewer; the last gives back the descriptor (to the read-ahead that opened it, or by
// close(2)) and frees the record. A close that fails here is not reported: the descriptor is
// released all the same, and a read-only file has nothing to write back.
void LetGoOfFile(FileHandle* file);

// CloseHandle of the file: the caller's hold ends. When it is the last, the descriptor is given
// back now and a failed close(2) is the caller's: false with errno set, the record kept for a
// second CloseHandle (the descriptor is released all the same). A descriptor the read-ahead
// opened goes back to it and is closed with its next submission.
bool CloseFile(FileHandle* file);
