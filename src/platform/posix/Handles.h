// What the layer's HANDLEs point at. A handle is a heap record tagged with its kind, so CloseHandle
// and FindClose can refuse a handle of the wrong kind instead of misusing it.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "platform/win32.h"

enum class HandleKind : std::uint32_t {
    File = 0x46494C45,
    Mapping = 0x4D415050,
    Search = 0x53524348,
    Thread = 0x54485244,  // posix/Threads.h
};

// An open file. Its mappings and mapped views hold it too, so the caller may close the file handle
// as soon as the mapping is made, and the mapping once the view is: the descriptor is closed when
// the last of them lets go.
struct FileHandle {
    HandleKind kind;     // File while the caller holds the handle; cleared by CloseHandle
    int fd;              // -1 when not opened (not a regular file), or once closed
    mode_t mode;         // from the fstat at open
    std::uint64_t size;  // likewise
    int holders;         // the caller's handle, its mappings and its mapped views
    // The file's size bytes as the walk's batch read them ahead, and the batch's fill that did
    // (posix/WalkBatch.h); null when nothing was read ahead.
    const unsigned char* bytes;
    std::uint64_t bytesFill;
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

// One more holder of file.
inline void HoldFile(FileHandle* file) { ++file->holders; }

// One holder fewer; the last closes the descriptor (CloseDescriptor) and frees the record. A close that fails here
// is not reported: the descriptor is released all the same, and a read-only file has nothing to
// write back. CloseHandle closes the descriptor itself when the caller's handle is the last holder,
// so that close's failure is reported.
void LetGoOfFile(FileHandle* file);
