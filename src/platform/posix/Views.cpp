#include "platform/posix/Views.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/posix/WalkBatch.h"

namespace {

// munmap needs the length that was mapped, and the guard the file behind it.
struct View {
    const void* base;      // null for a free slot
    std::size_t length;
    FileHandle* file;      // held while mapped; null for a copy, which needs its file no more
    std::uint64_t offset;  // of the view's first byte in the file
    bool batched;          // a copy in the walk's batch's arena
};
// The program holds one view at a time; more slots let a caller hold a few at once.
constexpr int kMaxViews = 16;
View views[kMaxViews];

// One copy at a time; a second view while it is taken is mapped instead.
alignas(64) unsigned char readBuffer[kReadLimit];
bool readBufferTaken = false;

View* Lookup(const void* base) {
    if (base == nullptr) return nullptr;
    for (View& view : views) {
        if (view.base == base) return &view;
    }
    return nullptr;
}

}  // namespace

bool ReadWhole(int fd, unsigned char* buffer, std::size_t length, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = pread(fd, buffer + done, length - done, static_cast<off_t>(offset + done));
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

const void* OpenView(FileHandle* file, std::uint64_t offset, std::size_t length) {
    View* slot = nullptr;
    for (View& view : views) {
        if (view.base == nullptr) {
            slot = &view;
            break;
        }
    }
    if (slot == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    if (offset == 0 && file->bytes != nullptr && length <= file->size &&
        WalkBatchBytesCurrent(file->bytesFill)) {
        *slot = View{file->bytes, length, nullptr, 0, true};
        return file->bytes;
    }
    if (length <= kReadLimit && !readBufferTaken) {
        if (!ReadWhole(file->fd, readBuffer, length, offset)) return nullptr;
        readBufferTaken = true;
        *slot = View{readBuffer, length, nullptr, offset, false};
        return readBuffer;
    }
    // Plain MAP_PRIVATE, no hints. Measured over cached files, 256 MiB and 10,000 of 100 to 4,000
    // bytes: MAP_SHARED, MAP_POPULATE and MADV_SEQUENTIAL, MADV_WILLNEED or MADV_HUGEPAGE each
    // changed the run time by less than the run-to-run noise (2%); the kernel's fault-around
    // already maps 64 KiB per fault, and each hint is one more call.
    void* base = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, file->fd, static_cast<off_t>(offset));
    if (base == MAP_FAILED) return nullptr;
    HoldFile(file);
    *slot = View{base, length, file, offset, false};
    return base;
}

bool ReleaseView(const void* base) {
    View* view = Lookup(base);
    if (view == nullptr) {
        errno = EINVAL;
        return false;
    }
    if (view->base == readBuffer) {
        readBufferTaken = false;
    } else if (view->file != nullptr) {
        if (munmap(const_cast<void*>(view->base), view->length) != 0) return false;
        LetGoOfFile(view->file);
    }
    *view = View{};
    return true;
}

bool ViewIsCopy(const void* view) {
    const View* found = Lookup(view);
    return found != nullptr && found->file == nullptr;
}

bool BatchedViewHeld() {
    for (const View& view : views) {
        if (view.base != nullptr && view.batched) return true;
    }
    return false;
}

bool ViewStillBacked(const void* view, std::size_t length) {
    const View* found = Lookup(view);
    // Memory the layer did not map has no file behind it to have shrunk.
    if (found == nullptr || found->file == nullptr) return true;
    struct stat status;
    if (fstat(found->file->fd, &status) != 0) return false;
    if (static_cast<std::uint64_t>(status.st_size) < found->offset + length) {
        errno = EIO;
        return false;
    }
    return true;
}
