// CreateFileA, GetFileSize, CreateFileMappingA, MapViewOfFile, UnmapViewOfFile and CloseHandle.
//
// Arguments, handles and the last error. A path is opened as the walk opens its entries
// (posix/EntryOpen.h); a search's entries are opened by place instead (platform/SearchOpen.h).
// The handle is posix/OpenFile.h, its views come from the view table (posix/Views.h). Only
// regular files are opened at all.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <new>

#include "platform/ErrnoKeeper.h"
#include "platform/posix/EntryOpen.h"
#include "platform/posix/OpenFile.h"
#include "platform/posix/ReadAhead.h"
#include "platform/posix/Threads.h"
#include "platform/posix/Views.h"
#include "platform/win32.h"

namespace {

// For the calls whose failure is null: CreateFileMappingA and MapViewOfFile.
std::nullptr_t FailWithNull(int error) {
    SetLastError(static_cast<DWORD>(error));
    return nullptr;
}

// For CreateFileA, whose failure is INVALID_HANDLE_VALUE.
HANDLE FailToOpen(int error) {
    SetLastError(static_cast<DWORD>(error));
    return INVALID_HANDLE_VALUE;
}

}  // namespace

HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD, LPSECURITY_ATTRIBUTES,
                   DWORD creationDisposition, DWORD, HANDLE) {
    ErrnoKeeper keep;
    if (fileName == nullptr || desiredAccess != GENERIC_READ || creationDisposition != OPEN_EXISTING) {
        return FailToOpen(EINVAL);
    }
    // The path itself, opened as the walk opens its entries: a FIFO, socket or device never is,
    // its handle only fails to map.
    WalkedEntry walked;
    if (!OpenEntryAt(AT_FDCWD, fileName, DT_UNKNOWN, walked)) return FailToOpen(errno);
    int error = 0;
    const HANDLE file = HandleOfEntry(walked, error);
    if (file == INVALID_HANDLE_VALUE) return FailToOpen(error);
    return file;
}

DWORD GetFileSize(HANDLE file, DWORD* fileSizeHigh) {
    if (!IsHandleOf(file, HandleKind::File)) {
        SetLastError(EBADF);
        return INVALID_FILE_SIZE;
    }
    const std::uint64_t size = static_cast<const FileHandle*>(file)->size;
    if (fileSizeHigh != nullptr) *fileSizeHigh = static_cast<DWORD>(size >> 32);
    return static_cast<DWORD>(size);
}

HANDLE CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCSTR name) {
    ErrnoKeeper keep;
    if (!IsHandleOf(file, HandleKind::File)) return FailWithNull(EBADF);
    if (protect != PAGE_READONLY || name != nullptr) return FailWithNull(EINVAL);
    auto* source = static_cast<FileHandle*>(file);
    // Only a regular file has bytes that stay put to map.
    if (!S_ISREG(source->mode) || source->entry.fd < 0) return FailWithNull(ENODEV);
    std::uint64_t size = (std::uint64_t{maximumSizeHigh} << 32) | maximumSizeLow;
    if (size == 0) size = source->size;
    // The system refuses an empty mapping, and one reaching past the end of a read-only file.
    if (size == 0 || size > source->size) return FailWithNull(EINVAL);
    auto* mapping = new (std::nothrow) MappingHandle{HandleKind::Mapping, source, size};
    if (mapping == nullptr) return FailWithNull(ENOMEM);
    HoldFile(source);
    return mapping;
}

LPVOID MapViewOfFile(HANDLE fileMappingObject, DWORD desiredAccess, DWORD fileOffsetHigh,
                     DWORD fileOffsetLow, std::size_t numberOfBytesToMap) {
    ErrnoKeeper keep;
    if (!IsHandleOf(fileMappingObject, HandleKind::Mapping)) return FailWithNull(EBADF);
    const auto* mapping = static_cast<const MappingHandle*>(fileMappingObject);
    // As on Windows: from an offset on the allocation granularity (here the page size) to the
    // mapping's end, or as many bytes as asked that lie within it.
    const std::uint64_t offset = (std::uint64_t{fileOffsetHigh} << 32) | fileOffsetLow;
    if (desiredAccess != FILE_MAP_READ || offset >= mapping->size ||
        offset % static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) != 0 ||
        numberOfBytesToMap > mapping->size - offset) {
        return FailWithNull(EINVAL);
    }
    const std::uint64_t length = numberOfBytesToMap != 0 ? numberOfBytesToMap : mapping->size - offset;
    if (length > SIZE_MAX) return FailWithNull(ENOMEM);
    const void* view = OpenView(mapping->file, offset, static_cast<std::size_t>(length));
    if (view == nullptr) return FailWithNull(errno);
    return const_cast<void*>(view);
}

BOOL UnmapViewOfFile(LPCVOID baseAddress) {
    ErrnoKeeper keep;
    if (ReleaseView(baseAddress)) return TRUE;
    SetLastError(static_cast<DWORD>(errno));
    return FALSE;
}

BOOL CloseHandle(HANDLE object) {
    ErrnoKeeper keep;
    if (IsThreadHandle(object)) return CloseThreadHandle(object);
    if (IsHandleOf(object, HandleKind::Mapping)) {
        auto* mapping = static_cast<MappingHandle*>(object);
        LetGoOfFile(mapping->file);
        mapping->kind = HandleKind{};
        delete mapping;
        return TRUE;
    }
    if (IsHandleOf(object, HandleKind::File)) {
        if (CloseFile(static_cast<FileHandle*>(object))) return TRUE;
        SetLastError(static_cast<DWORD>(errno));
        return FALSE;
    }
    SetLastError(EBADF);
    return FALSE;
}
