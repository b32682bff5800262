#include "platform/posix/ReadAhead.h"

#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/ErrnoKeeper.h"
#include "platform/posix/FileIo.h"

ReadAhead* ReadAhead::Make() {
    auto* made = new (std::nothrow) ReadAhead;
    if (made == nullptr) return nullptr;
    if (!made->batch.Start(kReadLimit)) {
        delete made;
        return nullptr;
    }
    made->running = true;
    return made;
}

void ReadAhead::Hold() { holders.fetch_add(1); }

void ReadAhead::LetGo() {
    if (holders.fetch_sub(1) == 1) delete this;
}

void ReadAhead::PassRetired() {
    for (int i = 0; i < retiredCount; ++i) batch.Retire(retired[i]);
    retiredCount = 0;
}

void ReadAhead::Stop() {
    {
        std::lock_guard<std::mutex> lock(retiredLock);
        // Set under the same lock as the hand-over: a concurrent Retire either lands in the list
        // before it is passed on, or sees stopped and closes its descriptor itself.
        stopped = true;
        PassRetired();
    }
    batch.Stop();
    running = false;
}

bool ReadAhead::Fill(int directory, const UringBatch::Name* names, int count, bool cachedOnly) {
    if (!running) return false;
    // Bytes of the fill before go stale first, so that a view that leases them after this
    // point is refused, and one that leased them before is seen here.
    fills.fetch_add(1);
    if (leases.load() != 0) return false;
    {
        std::lock_guard<std::mutex> lock(retiredLock);
        PassRetired();
    }
    if (batch.Fill(directory, names, count, cachedOnly)) return true;
    Stop();
    return false;
}

bool ReadAhead::Entry(int index, int directory, const char* name, unsigned char type, WalkedEntry& entry) {
    const UringBatch::Entry& filled = batch.At(index);
    if (filled.skipped) return OpenEntryAt(directory, name, type, entry);
    // Its descriptor taken by an open before: this one is an open of its own.
    if (filled.fd < 0 && filled.openError == 0) return OpenEntryAt(directory, name, type, entry);
    if (filled.fd < 0) return DescribeEntryAt(directory, name, type, filled.openError, entry);
    entry = WalkedEntry{};
    entry.fd = batch.Take(index);
    entry.status = filled.status;
    entry.source = this;
    entry.bytes = filled.bytes;
    entry.fill = fills.load();
    Hold();
    return true;
}

bool ReadAhead::OpenedStatus(int index, struct stat& status) const {
    const UringBatch::Entry& filled = batch.At(index);
    if (filled.skipped || filled.fd < 0) return false;
    status = filled.status;
    return true;
}

bool ReadAhead::Retire(int fd) {
    {
        std::lock_guard<std::mutex> lock(retiredLock);
        if (!stopped && retiredCount < static_cast<int>(sizeof retired / sizeof retired[0])) {
            retired[retiredCount++] = fd;
            return true;
        }
    }
    return close(fd) == 0;
}

bool ReadAhead::Lease(std::uint64_t fill) {
    // Counted before the fill number is compared, the reverse of Fill, which raises the number
    // before it reads the count. If Fill moves from 3 to 4 meanwhile, either this lease of 3 is
    // refused or Fill sees it and gives up.
    leases.fetch_add(1);
    if (fills.load() == fill) return true;
    leases.fetch_sub(1);
    return false;
}

void ReadAhead::EndLease() { leases.fetch_sub(1); }

bool ReleaseEntry(WalkedEntry& entry) {
    bool closed = true;
    int error = 0;
    if (entry.fd >= 0) {
        // The descriptor goes back before the hold does, since LetGo may free the read-ahead that
        // Retire needs.
        closed = entry.source != nullptr ? entry.source->Retire(entry.fd) : close(entry.fd) == 0;
        error = errno;
    }
    if (entry.source != nullptr) {
        ErrnoKeeper keep;
        entry.source->LetGo();
    }
    entry.fd = -1;
    entry.source = nullptr;
    entry.bytes = nullptr;
    if (!closed) errno = error;
    return closed;
}
