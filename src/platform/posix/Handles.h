// What the layer's HANDLEs point at. A handle is a heap record tagged with its kind, so CloseHandle
// and FindClose can refuse a handle of the wrong kind instead of misusing it.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "platform/win32.h"

enum class HandleKind : std::uint32_t { File = 0x46494C45, Mapping = 0x4D415050, Search = 0x53524348 };

struct FileHandle {
    HandleKind kind;
    int fd;
    mode_t mode;         // from the fstat at open
    std::uint64_t size;  // likewise
};

// Borrows the file's descriptor: the file handle must stay open until the view is mapped, as the
// program's one caller does.
struct MappingHandle {
    HandleKind kind;
    int fd;
    std::uint64_t size;
};

// The kind of a live handle, or nothing for null and INVALID_HANDLE_VALUE.
inline bool IsHandleOf(HANDLE handle, HandleKind kind) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           *static_cast<const HandleKind*>(handle) == kind;
}
