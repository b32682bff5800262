#include "platform/posix/Views.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "platform/posix/FileIo.h"
#include "platform/posix/ReadAhead.h"

namespace {

// munmap needs the length that was mapped, and the guard the file behind it.
struct View {
    const void* base;      // null for a free slot
    std::size_t length;
    FileHandle* file;      // held while mapped; null for a copy, which needs its file no more
    std::uint64_t offset;  // of the view's first byte in the file
    ReadAhead* source;     // leased and held for a copy of its bytes; null otherwise
    bool owned;            // a copy in a buffer of its own, freed with the view
};

// The table, and the one lock over it: held only to find, take and free slots.
class ViewTable {
public:
    // A free slot taken for view; false when every slot is taken.
    bool Add(const View& view) {
        std::lock_guard<std::mutex> lock(guard);
        for (View& slot : views) {
            if (slot.base == nullptr) {
                slot = view;
                return true;
            }
        }
        return false;
    }
    // The view at base, taken out of the table; false when there is none.
    bool Remove(const void* base, View& view) {
        if (base == nullptr) return false;
        std::lock_guard<std::mutex> lock(guard);
        for (View& slot : views) {
            if (slot.base == base) {
                view = slot;
                slot = View{};
                return true;
            }
        }
        return false;
    }
    // The view at base as it stands; false when there is none.
    bool Find(const void* base, View& view) {
        if (base == nullptr) return false;
        std::lock_guard<std::mutex> lock(guard);
        for (const View& slot : views) {
            if (slot.base == base) {
                view = slot;
                return true;
            }
        }
        return false;
    }

private:
    std::mutex guard;
    View views[kMaxViews] = {};
};

ViewTable table;

// Gives back what a view holds, once it is out of the table.
bool Drop(const View& view) {
    if (view.source != nullptr) {
        view.source->EndLease();
        view.source->LetGo();
    } else if (view.owned) {
        std::free(const_cast<void*>(view.base));
    } else if (view.file != nullptr) {
        if (munmap(const_cast<void*>(view.base), view.length) != 0) return false;
        LetGoOfFile(view.file);
    }
    return true;
}

// The view, in the table; null, with errno ENOMEM and the view given back, when the table is full.
const void* Enter(const View& view) {
    if (table.Add(view)) return view.base;
    Drop(view);
    errno = ENOMEM;
    return nullptr;
}

}  // namespace

const void* OpenView(FileHandle* file, std::uint64_t offset, std::size_t length) {
    const WalkedEntry& entry = file->entry;
    if (offset == 0 && entry.bytes != nullptr && length <= file->size && entry.source->Lease(entry.fill)) {
        entry.source->Hold();
        return Enter(View{entry.bytes, length, nullptr, 0, entry.source, false});
    }
    if (length <= kReadLimit) {
        auto* buffer = static_cast<unsigned char*>(std::malloc(length));
        if (buffer != nullptr) {
            if (!ReadWhole(entry.fd, buffer, length, offset)) {
                const int error = errno;
                std::free(buffer);
                errno = error;
                return nullptr;
            }
            return Enter(View{buffer, length, nullptr, offset, nullptr, true});
        }
        // No memory for a copy: a mapping may still be had.
    }
    // Plain MAP_PRIVATE, no hints. Measured over cached files, 256 MiB and 10,000 of 100 to 4,000
    // bytes: MAP_SHARED, MAP_POPULATE and MADV_SEQUENTIAL, MADV_WILLNEED or MADV_HUGEPAGE each
    // changed the run time by less than the run-to-run noise (2%); the kernel's fault-around
    // already maps 64 KiB per fault, and each hint is one more call.
    void* base = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, entry.fd, static_cast<off_t>(offset));
    if (base == MAP_FAILED) return nullptr;
    HoldFile(file);
    return Enter(View{base, length, file, offset, nullptr, false});
}

bool ReleaseView(const void* base) {
    View view;
    if (!table.Remove(base, view)) {
        errno = EINVAL;
        return false;
    }
    if (Drop(view)) return true;
    // munmap refused: the view stays in the table, as it was.
    const int error = errno;
    table.Add(view);
    errno = error;
    return false;
}

bool ViewIsCopy(const void* view) {
    View found;
    return table.Find(view, found) && found.file == nullptr;
}

bool ViewStillBacked(const void* view, std::size_t length) {
    View found;
    // Memory the layer did not map has no file behind it to have shrunk.
    if (!table.Find(view, found) || found.file == nullptr) return true;
    struct stat status;
    if (fstat(found.file->entry.fd, &status) != 0) return false;
    if (static_cast<std::uint64_t>(status.st_size) < found.offset + length) {
        errno = EIO;
        return false;
    }
    return true;
}
