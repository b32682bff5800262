// CreateFileA, GetFileSize, CreateFileMappingA, MapViewOfFile, UnmapViewOfFile and CloseHandle over
// open, fstat and one read-only mmap of the whole file.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "platform/posix/ErrnoKeeper.h"
#include "platform/posix/Handles.h"
#include "platform/win32.h"

namespace {

// munmap needs the length that MapViewOfFile mapped; the program holds one view at a time.
struct View {
    const void* base;
    std::size_t length;
};
constexpr int kMaxViews = 16;
View views[kMaxViews];

HANDLE Fail(int error) {
    SetLastError(static_cast<DWORD>(error));
    return nullptr;
}

}  // namespace

HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD, LPSECURITY_ATTRIBUTES,
                   DWORD creationDisposition, DWORD, HANDLE) {
    ErrnoKeeper keep;
    if (fileName == nullptr || desiredAccess != GENERIC_READ || creationDisposition != OPEN_EXISTING) {
        SetLastError(EINVAL);
        return INVALID_HANDLE_VALUE;
    }
    // Non-blocking, so that a FIFO without a writer cannot hang the run.
    const int fd = open(fileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        SetLastError(static_cast<DWORD>(errno));
        return INVALID_HANDLE_VALUE;
    }
    struct stat status;
    auto* file = static_cast<FileHandle*>(std::malloc(sizeof(FileHandle)));
    if (file == nullptr || fstat(fd, &status) != 0) {
        SetLastError(file == nullptr ? ENOMEM : static_cast<DWORD>(errno));
        std::free(file);
        close(fd);
        return INVALID_HANDLE_VALUE;
    }
    *file = FileHandle{HandleKind::File, fd, status.st_mode, static_cast<std::uint64_t>(status.st_size)};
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
    if (!IsHandleOf(file, HandleKind::File)) return Fail(EBADF);
    if (protect != PAGE_READONLY || name != nullptr) return Fail(EINVAL);
    const auto* source = static_cast<const FileHandle*>(file);
    // Only a regular file has bytes that stay put to map.
    if (!S_ISREG(source->mode)) return Fail(ENODEV);
    std::uint64_t size = (std::uint64_t{maximumSizeHigh} << 32) | maximumSizeLow;
    if (size == 0) size = source->size;
    // The system refuses an empty mapping, and one reaching past the end of a read-only file.
    if (size == 0 || size > source->size) return Fail(EINVAL);
    auto* mapping = static_cast<MappingHandle*>(std::malloc(sizeof(MappingHandle)));
    if (mapping == nullptr) return Fail(ENOMEM);
    *mapping = MappingHandle{HandleKind::Mapping, source->fd, size};
    return mapping;
}

LPVOID MapViewOfFile(HANDLE fileMappingObject, DWORD desiredAccess, DWORD fileOffsetHigh,
                     DWORD fileOffsetLow, std::size_t numberOfBytesToMap) {
    ErrnoKeeper keep;
    if (!IsHandleOf(fileMappingObject, HandleKind::Mapping)) return Fail(EBADF);
    const auto* mapping = static_cast<const MappingHandle*>(fileMappingObject);
    // Whole mappings only: that is all the program asks for.
    if (desiredAccess != FILE_MAP_READ || fileOffsetHigh != 0 || fileOffsetLow != 0 ||
        (numberOfBytesToMap != 0 && numberOfBytesToMap != mapping->size)) {
        return Fail(EINVAL);
    }
    if (mapping->size > SIZE_MAX) return Fail(ENOMEM);
    View* slot = nullptr;
    for (View& view : views) {
        if (view.base == nullptr) {
            slot = &view;
            break;
        }
    }
    if (slot == nullptr) return Fail(ENOMEM);
    const auto length = static_cast<std::size_t>(mapping->size);
    // Plain MAP_PRIVATE, no hints. Measured over cached files, 256 MiB and 10,000 of 100 to 4,000
    // bytes: MAP_SHARED, MAP_POPULATE (all files, or small ones only) and MADV_SEQUENTIAL,
    // MADV_WILLNEED or MADV_HUGEPAGE each changed the run time by less than the run-to-run noise
    // (2%); the kernel's fault-around already maps 64 KiB per fault, and each hint is one more call.
    void* base = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, mapping->fd, 0);
    if (base == MAP_FAILED) return Fail(errno);
    *slot = View{base, length};
    return base;
}

BOOL UnmapViewOfFile(LPCVOID baseAddress) {
    ErrnoKeeper keep;
    for (View& view : views) {
        if (view.base != nullptr && view.base == baseAddress) {
            if (munmap(const_cast<void*>(view.base), view.length) != 0) {
                SetLastError(static_cast<DWORD>(errno));
                return FALSE;
            }
            view = View{nullptr, 0};
            return TRUE;
        }
    }
    SetLastError(EINVAL);
    return FALSE;
}

BOOL CloseHandle(HANDLE object) {
    ErrnoKeeper keep;
    if (IsHandleOf(object, HandleKind::Mapping)) {
        static_cast<MappingHandle*>(object)->kind = HandleKind{};
        std::free(object);
        return TRUE;
    }
    if (IsHandleOf(object, HandleKind::File)) {
        auto* file = static_cast<FileHandle*>(object);
        // A close that failed has still released the descriptor; the record stays until the
        // caller, who sees FALSE and keeps the handle, closes it again.
        if (file->fd >= 0 && close(file->fd) != 0) {
            SetLastError(static_cast<DWORD>(errno));
            file->fd = -1;
            return FALSE;
        }
        file->kind = HandleKind{};
        std::free(file);
        return TRUE;
    }
    SetLastError(EBADF);
    return FALSE;
}
