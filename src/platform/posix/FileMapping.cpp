// CreateFileA, GetFileSize, CreateFileMappingA, MapViewOfFile, UnmapViewOfFile and CloseHandle.
//
// A file of at most kReadLimit bytes is read with pread into a buffer the layer keeps: cheaper
// than a mapping, its page fault and its unmapping (bench/FileAccessBench.cpp). A larger one is
// mapped read-only with one mmap. Only regular files are opened at all.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "platform/ErrnoKeeper.h"
#include "platform/posix/Handles.h"
#include "platform/posix/Views.h"
#include "platform/posix/WalkedEntry.h"
#include "platform/win32.h"

namespace {

constexpr std::size_t kReadLimit = 64 * 1024;

// munmap needs the length that MapViewOfFile mapped; the program holds one view at a time.
struct View {
    const void* base;
    std::size_t length;
    int fd;     // borrowed from the file handle, which outlives the view
    bool copy;  // read into readBuffer, not mapped
};
constexpr int kMaxViews = 16;
View views[kMaxViews];

// One copy at a time; a second view while it is taken is mapped instead.
alignas(64) unsigned char readBuffer[kReadLimit];
bool readBufferTaken = false;

HANDLE Fail(int error) {
    SetLastError(static_cast<DWORD>(error));
    return nullptr;
}

const View* Lookup(const void* base) {
    for (const View& view : views) {
        if (view.base != nullptr && view.base == base) return &view;
    }
    return nullptr;
}

// Reads all length bytes from the start of fd; false with errno set, EIO for a file that ended
// sooner: the bytes that are not there are never shown as zeros.
bool ReadWhole(int fd, unsigned char* buffer, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = pread(fd, buffer + done, length - done, static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// Opens path as the walk opens its entries, into entry (descriptor, type and size); false, with
// the last error set, when it cannot be opened.
bool OpenPath(const char* path, WalkedEntry& entry) {
    struct stat status;
    if (stat(path, &status) != 0) {
        SetLastError(static_cast<DWORD>(errno));
        return false;
    }
    int fd = -1;
    if (S_ISREG(status.st_mode)) {
        fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0 || fstat(fd, &status) != 0) {
            SetLastError(static_cast<DWORD>(errno));
            if (fd >= 0) close(fd);
            return false;
        }
    }
    entry.fd = fd;
    entry.openError = 0;
    entry.mode = status.st_mode;
    entry.size = static_cast<std::uint64_t>(status.st_size);
    return true;
}

}  // namespace

bool ViewIsCopy(const void* view) {
    const View* found = Lookup(view);
    return found != nullptr && found->copy;
}

bool ViewStillBacked(const void* view, std::size_t length) {
    const View* found = Lookup(view);
    // Memory the layer did not map has no file behind it to have shrunk.
    if (found == nullptr || found->copy) return true;
    struct stat status;
    if (fstat(found->fd, &status) != 0) return false;
    if (static_cast<std::uint64_t>(status.st_size) < length) {
        errno = EIO;
        return false;
    }
    return true;
}

HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD, LPSECURITY_ATTRIBUTES,
                   DWORD creationDisposition, DWORD, HANDLE) {
    ErrnoKeeper keep;
    if (fileName == nullptr || desiredAccess != GENERIC_READ || creationDisposition != OPEN_EXISTING) {
        SetLastError(EINVAL);
        return INVALID_HANDLE_VALUE;
    }
    // The entry just walked was opened by the search: its descriptor is taken over. Any other
    // path is opened here, but a FIFO, socket or device never is (opening a FIFO would release a
    // writer blocked on it): its handle only fails to map.
    WalkedEntry walked;
    if (!TakeWalkedEntry(fileName, walked) && !OpenPath(fileName, walked)) return INVALID_HANDLE_VALUE;
    if (walked.fd < 0 && walked.openError != 0) {
        SetLastError(static_cast<DWORD>(walked.openError));
        return INVALID_HANDLE_VALUE;
    }
    auto* file = static_cast<FileHandle*>(std::malloc(sizeof(FileHandle)));
    if (file == nullptr) {
        if (walked.fd >= 0) close(walked.fd);
        SetLastError(ENOMEM);
        return INVALID_HANDLE_VALUE;
    }
    *file = FileHandle{HandleKind::File, walked.fd, walked.mode, walked.size};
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
    if (!S_ISREG(source->mode) || source->fd < 0) return Fail(ENODEV);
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
    if (length <= kReadLimit && !readBufferTaken) {
        if (!ReadWhole(mapping->fd, readBuffer, length)) return Fail(errno);
        readBufferTaken = true;
        *slot = View{readBuffer, length, mapping->fd, true};
        return readBuffer;
    }
    // Plain MAP_PRIVATE, no hints. Measured over cached files, 256 MiB and 10,000 of 100 to 4,000
    // bytes: MAP_SHARED, MAP_POPULATE and MADV_SEQUENTIAL, MADV_WILLNEED or MADV_HUGEPAGE each
    // changed the run time by less than the run-to-run noise (2%); the kernel's fault-around
    // already maps 64 KiB per fault, and each hint is one more call.
    void* base = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, mapping->fd, 0);
    if (base == MAP_FAILED) return Fail(errno);
    *slot = View{base, length, mapping->fd, false};
    return base;
}

BOOL UnmapViewOfFile(LPCVOID baseAddress) {
    ErrnoKeeper keep;
    for (View& view : views) {
        if (view.base != nullptr && view.base == baseAddress) {
            if (view.copy) {
                readBufferTaken = false;
            } else if (munmap(const_cast<void*>(view.base), view.length) != 0) {
                SetLastError(static_cast<DWORD>(errno));
                return FALSE;
            }
            view = View{nullptr, 0, -1, false};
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
