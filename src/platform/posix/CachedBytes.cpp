// FileBytesCached on POSIX: mincore(2) over a mapping of the range tells page by page whether the
// page cache holds it; mapping faults nothing in, so the file is not read. Not cachestat(2) (Linux
// 6.5), which answers the same in one call: valgrind does not know it and says so on standard
// error at every call, which is the tool's reports' alone; a check costs two calls more, made
// only where reading is bounded and for files their batch did not read.
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "platform/DeviceHint.h"
#include "platform/ErrnoKeeper.h"
#include "platform/posix/OpenFile.h"

namespace {

// Pages asked of mincore at a time: one mapping and one vector of that many.
constexpr std::uint64_t kPagesAtOnce = 4096;

bool ByMincore(int fd, std::uint64_t first, std::uint64_t pages, std::uint64_t page) {
    // A file the caller cannot write shows its pages to mincore only where this process has them
    // mapped: not cached, which errs on the safe side.
    unsigned char resident[kPagesAtOnce];
    while (pages > 0) {
        const std::uint64_t now = pages < kPagesAtOnce ? pages : kPagesAtOnce;
        const std::uint64_t bytes = now * page;
        const std::uint64_t offset = first * page;
        void* view = mmap(nullptr, static_cast<std::size_t>(bytes), PROT_READ, MAP_SHARED, fd, static_cast<off_t>(offset));
        if (view == MAP_FAILED) return false;
        const bool told = mincore(view, static_cast<std::size_t>(bytes), resident) == 0;
        munmap(view, static_cast<std::size_t>(bytes));
        if (!told) return false;
        for (std::uint64_t i = 0; i < now; ++i) {
            if ((resident[i] & 1) == 0) return false;
        }
        first += now;
        pages -= now;
    }
    return true;
}

}  // namespace

bool FileBytesCached(HANDLE file, std::uint64_t offset, std::uint64_t length) {
    ErrnoKeeper keep;
    if (length == 0) return true;
    if (!IsHandleOf(file, HandleKind::File)) return false;
    const WalkedEntry& entry = static_cast<FileHandle*>(file)->entry;
    // Bytes its batch read ahead are in memory already: no call.
    if (entry.bytes != nullptr && offset == 0 && length <= static_cast<std::uint64_t>(entry.status.st_size)) return true;
    const int fd = entry.fd;
    // No file reaches past off_t's end; a range that does is none of a file's.
    constexpr auto kLargest = static_cast<std::uint64_t>(INT64_MAX);
    if (fd < 0 || length > kLargest || offset > kLargest - length) return false;
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pageSize <= 0) return false;
    const auto page = static_cast<std::uint64_t>(pageSize);
    const std::uint64_t first = offset / page;
    const std::uint64_t pages = (offset + length - 1) / page - first + 1;
    return ByMincore(fd, first, pages, page);
}
