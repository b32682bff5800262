// FileBytesCached on POSIX: cachestat(2) counts the range's pages in the page cache in one call
// (Linux 6.5); where the kernel or a filter refuses it, mincore(2) over a mapping of the range
// tells the same page by page. Mapping faults nothing in, so neither way reads the file.
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "platform/DeviceHint.h"
#include "platform/ErrnoKeeper.h"
#include "platform/posix/OpenFile.h"

namespace {

#if defined(__NR_cachestat)
constexpr long kCachestat = __NR_cachestat;
#elif defined(__x86_64__) || defined(__i386__)
constexpr long kCachestat = 451;
#else
constexpr long kCachestat = -1;
#endif

// As <linux/mman.h> has them from 6.5 on; older headers lack them.
struct CachestatRange {
    std::uint64_t off;
    std::uint64_t len;
};
struct Cachestat {
    std::uint64_t nr_cache;
    std::uint64_t nr_dirty;
    std::uint64_t nr_writeback;
    std::uint64_t nr_evicted;
    std::uint64_t nr_recently_evicted;
};

// Pages asked of mincore at a time: one mapping and one vector of that many.
constexpr std::uint64_t kPagesAtOnce = 4096;

// 1 cached, 0 not, -1 when cachestat cannot be had here (the fallback's turn).
int ByCachestat(int fd, std::uint64_t first, std::uint64_t pages, std::uint64_t page) {
    if (kCachestat < 0) return -1;
    CachestatRange range{first * page, pages * page};
    Cachestat counted{};
    if (syscall(kCachestat, fd, &range, &counted, 0u) == 0) return counted.nr_cache >= pages ? 1 : 0;
    return errno == ENOSYS || errno == EPERM || errno == EINVAL ? -1 : 0;
}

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
    const int counted = ByCachestat(fd, first, pages, page);
    if (counted >= 0) return counted == 1;
    return ByMincore(fd, first, pages, page);
}
