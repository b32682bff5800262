// The batch of opens and reads through one io_uring (posix/UringBatch.h).
#include "platform/posix/UringBatch.h"

#include <dirent.h>
#include <fcntl.h>
#include <liburing.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "platform/ErrnoKeeper.h"
#include "platform/FaultSeam.h"
#include "platform/posix/FileIo.h"
#include "platform/posix/FileReadHook.h"

namespace {

constexpr std::size_t kSlotAlignment = 64;
// Room for the closes a submission may carry ahead of the batch's opens.
constexpr unsigned kRingEntries = 4 * UringBatch::kSize;
// Completions of closes carry this bit; opens and reads carry their entry's index.
constexpr std::uint64_t kCloseTag = std::uint64_t{1} << 32;

// Reads the bytes of fd from done up to length into buffer, as the per-file path reads; 0, or
// errno (EIO for a file that ended sooner).
int ReadRest(int fd, unsigned char* buffer, std::size_t done, std::size_t length) {
    return ReadWhole(fd, buffer + done, length - done, done) ? 0 : errno;
}

}  // namespace

struct UringBatch::Ring {
    io_uring ring;

    // Submits what is queued and reaps every completion of it, each through handle(user_data,
    // res). False when the kernel would not take everything: what it took is still reaped, and
    // the ring is of no further use (what it did not take would run at the next submission).
    template <typename Handle>
    bool Run(unsigned queued, Handle handle) {
        unsigned seen = 0;
        int refusals = 0;
        while (seen < queued) {
            // The fault-injection build fails the submission here, as a kernel may, before it
            // has taken anything.
            const int submitted =
                FaultInjected(FaultPoint::RingSubmission) ? -ENOMEM : io_uring_submit_and_wait(&ring, 1);
            if (submitted < 0 && submitted != -EINTR) {
                if (submitted == -EAGAIN && ++refusals < 3) continue;
                // Reap only what the kernel took, then give up.
                queued -= io_uring_sq_ready(&ring);
                while (seen < queued) {
                    io_uring_cqe* cqe = nullptr;
                    const int waited = io_uring_wait_cqe(&ring, &cqe);
                    if (waited == -EINTR) continue;
                    if (waited != 0) break;
                    handle(cqe->user_data, cqe->res);
                    io_uring_cqe_seen(&ring, cqe);
                    ++seen;
                }
                return false;
            }
            unsigned head;
            unsigned reaped = 0;
            io_uring_cqe* cqe;
            io_uring_for_each_cqe(&ring, head, cqe) {
                handle(cqe->user_data, cqe->res);
                ++reaped;
            }
            io_uring_cq_advance(&ring, reaped);
            seen += reaped;
        }
        return true;
    }
};

UringBatch::~UringBatch() {
    Stop();
    std::free(arena);
}

void UringBatch::Stop() {
    Flush();
    filled = 0;
    DropRing();
}

void UringBatch::DropRing() {
    if (ring == nullptr) return;
    io_uring_queue_exit(&ring->ring);
    std::free(ring);
    ring = nullptr;
}

unsigned UringBatch::QueueCloses() {
    for (int i = 0; i < closingCount; ++i) {
        io_uring_sqe* sqe = io_uring_get_sqe(&ring->ring);
        io_uring_prep_close(sqe, closing[i]);
        io_uring_sqe_set_data64(sqe, kCloseTag | static_cast<std::uint64_t>(i));
    }
    return static_cast<unsigned>(closingCount);
}

bool UringBatch::Start(std::size_t limit) {
    if (ring != nullptr) return true;
    ErrnoKeeper keep;
    const std::size_t slot = (limit + kSlotAlignment - 1) / kSlotAlignment * kSlotAlignment;
    if (slot == 0) return false;
    // The arena of an earlier start is kept for the same limit: its bytes may still be viewed.
    const bool keepArena = arena != nullptr && slot == slotSize;
    auto* made = static_cast<Ring*>(std::malloc(sizeof(Ring)));
    auto* bytes = keepArena ? arena : static_cast<unsigned char*>(std::aligned_alloc(kSlotAlignment, slot * kSize));
    if (made == nullptr || bytes == nullptr) {
        std::free(made);
        if (!keepArena) std::free(bytes);
        return false;
    }
    // One submitting thread, whose waits run the completions' work: cheaper where the kernel
    // has it (6.1); older kernels refuse the flags they do not know, and get fewer.
    constexpr unsigned kSetups[] = {
        IORING_SETUP_SUBMIT_ALL | IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN,
        IORING_SETUP_SUBMIT_ALL | IORING_SETUP_COOP_TASKRUN, 0};
    int result = -EINVAL;
    for (unsigned flags : kSetups) {
        io_uring_params params{};
        params.flags = flags;
        result = io_uring_queue_init_params(kRingEntries, &made->ring, &params);
        if (result != -EINVAL) break;
    }
    bool usable = result == 0;
    if (usable) {
        io_uring_probe* probe = io_uring_get_probe_ring(&made->ring);
        usable = probe != nullptr && io_uring_opcode_supported(probe, IORING_OP_OPENAT) &&
                 io_uring_opcode_supported(probe, IORING_OP_CLOSE) &&
                 io_uring_opcode_supported(probe, IORING_OP_READ);
        if (probe != nullptr) io_uring_free_probe(probe);
        if (!usable) io_uring_queue_exit(&made->ring);
    }
    if (!usable) {
        std::free(made);
        if (!keepArena) std::free(bytes);
        return false;
    }
    if (!keepArena) std::free(arena);
    ring = made;
    arena = bytes;
    readLimit = limit;
    slotSize = slot;
    return true;
}

bool UringBatch::Fill(int directory, const Name* names, int count, bool cachedOnly) {
    if (ring == nullptr || names == nullptr || count < 0 || count > kSize) return false;
    ErrnoKeeper keep;
    // What the batch before left open goes first, so its descriptors are free before these
    // opens take theirs.
    for (int i = 0; i < filled; ++i) {
        if (entries[i].fd >= 0) Retire(entries[i].fd);
    }
    filled = 0;
    bool shortage = false;
    if (!OpenAll(directory, names, count, shortage)) {
        Abandon(count);
        return false;
    }
    if (shortage) {
        // The names go back to the caller whole, and so does every descriptor of them.
        for (int i = 0; i < count; ++i) {
            Retire(entries[i].fd);
            entries[i].fd = -1;
        }
        Flush();
        return false;
    }
    // A ring that fails on the reads has read the rest by hand: the fill stands, the ring ends.
    if (!ReadAll(count, cachedOnly)) DropRing();
    filled = count;
    return true;
}

bool UringBatch::OpenAll(int directory, const Name* names, int count, bool& shortage) {
    unsigned queued = QueueCloses();
    for (int i = 0; i < count; ++i) {
        Entry& entry = entries[i];
        entry = Entry{};
        entry.fd = -1;
        entry.skipped = names[i].type != DT_REG;
        if (entry.skipped) continue;
        io_uring_sqe* sqe = io_uring_get_sqe(&ring->ring);
        io_uring_prep_openat(sqe, directory, names[i].name, kOpenFlags, 0);
        io_uring_sqe_set_data64(sqe, static_cast<std::uint64_t>(i));
        ++queued;
    }
    const bool ran = ring->Run(queued, [&](std::uint64_t data, int res) {
        if ((data & kCloseTag) != 0) {
            // Reaped: a descriptor the ring did not take stays in the list, to be closed by hand.
            closing[data & ~kCloseTag] = -1;
            return;
        }
        Entry& entry = entries[data];
        if (res >= 0) {
            entry.fd = res;
        } else {
            entry.openError = -res;
            shortage = shortage || IsShortageErrno(-res);
        }
    });
    if (ran) closingCount = 0;
    return ran;
}

bool UringBatch::ReadAll(int count, bool cachedOnly) {
    // Each descriptor described as the per-file path does, then the small files read at their
    // size, each into its own slot of the arena.
    unsigned queued = 0;
    for (int i = 0; i < count; ++i) {
        Entry& entry = entries[i];
        if (entry.fd < 0) continue;
        entry.openError = DescribeOpened(entry.fd, entry.status);
        if (entry.openError != 0) {
            Retire(entry.fd);
            entry.fd = -1;
            continue;
        }
        const auto size = static_cast<std::uint64_t>(entry.status.st_size);
        if (size == 0 || size > readLimit) continue;
        BeforeFileRead(entry.fd);
        io_uring_sqe* sqe = io_uring_get_sqe(&ring->ring);
        io_uring_prep_read(sqe, entry.fd, arena + static_cast<std::size_t>(i) * slotSize,
                           static_cast<unsigned>(size), 0);
        // Only what the page cache holds: a cold page fails the read at once, it never waits.
        if (cachedOnly) sqe->rw_flags = RWF_NOWAIT;
        io_uring_sqe_set_data64(sqe, static_cast<std::uint64_t>(i));
        ++queued;
    }
    const bool ran = ring->Run(queued, [&](std::uint64_t data, int res) {
        Entry& entry = entries[data];
        unsigned char* slot = arena + data * slotSize;
        const auto size = static_cast<std::size_t>(entry.status.st_size);
        // Anything short of the whole file is finished, or failed, as the per-file path reads:
        // a cold page of a non-blocking descriptor (EAGAIN), a short read, a read that failed.
        // Asked for cached bytes only, such a file is the per-file path's to read, and to fail.
        if (cachedOnly && (res < 0 || static_cast<std::size_t>(res) != size)) return;
        if (res < 0 || static_cast<std::size_t>(res) != size) {
            entry.readError = ReadRest(entry.fd, slot, res > 0 ? static_cast<std::size_t>(res) : 0, size);
        }
        if (entry.readError == 0) entry.bytes = slot;
    });
    if (ran) return true;
    // Reads the ring never took are done one by one; under cachedOnly, they would wait on the
    // device: left to the per-file path.
    if (cachedOnly) return false;
    for (int i = 0; i < count; ++i) {
        Entry& entry = entries[i];
        const auto size = static_cast<std::size_t>(entry.status.st_size);
        if (entry.fd < 0 || entry.bytes != nullptr || entry.readError != 0 || size == 0 || size > readLimit) {
            continue;
        }
        unsigned char* slot = arena + static_cast<std::size_t>(i) * slotSize;
        entry.readError = ReadRest(entry.fd, slot, 0, size);
        if (entry.readError == 0) entry.bytes = slot;
    }
    return false;
}

void UringBatch::Abandon(int count) {
    for (int i = 0; i < closingCount; ++i) {
        if (closing[i] >= 0) close(closing[i]);
    }
    closingCount = 0;
    for (int i = 0; i < count; ++i) {
        if (entries[i].fd >= 0) close(entries[i].fd);
        entries[i].fd = -1;
    }
    DropRing();
}

int UringBatch::Take(int index) {
    if (index < 0 || index >= filled) return -1;
    const int fd = entries[index].fd;
    entries[index].fd = -1;
    return fd;
}

void UringBatch::Retire(int fd) {
    if (fd < 0) return;
    if (closingCount < static_cast<int>(sizeof closing / sizeof closing[0])) {
        closing[closingCount++] = fd;
    } else {
        ErrnoKeeper keep;
        close(fd);
    }
}

void UringBatch::Flush() {
    ErrnoKeeper keep;
    for (int i = 0; i < filled; ++i) {
        if (entries[i].fd >= 0) Retire(entries[i].fd);
        entries[i].fd = -1;
    }
    if (closingCount == 0) return;
    if (ring != nullptr) {
        const bool ran = ring->Run(QueueCloses(), [&](std::uint64_t data, int) { closing[data & ~kCloseTag] = -1; });
        if (!ran) DropRing();
    }
    for (int i = 0; i < closingCount; ++i) {
        if (closing[i] >= 0) close(closing[i]);
    }
    closingCount = 0;
}
