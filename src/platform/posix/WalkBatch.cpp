/*
 * Feeds a directory walk from one shared UringBatch, and opens names singly whenever the batch is
 * refused or fails. WalkSortedName drives it, refilling a window of names as the walk reaches its
 * end and handing out entries by their offset in it. A fill counter ties each entry's bytes to the
 * arena contents they point into.
 */
#include "platform/posix/WalkBatch.h"

#include <unistd.h>

#include <cerrno>

#include "platform/posix/Views.h"

namespace {

// The process's one batch, and the search that holds it (null for none). Its arena outlives a
// hold, so a view read ahead stays valid until the next fill, which waits for its release.
UringBatch batch;
const void* holder = nullptr;
std::uint64_t fills = 0;

}  // namespace

bool StartWalkBatch(const void* search) {
    if (search == nullptr || holder != nullptr) return false;
    if (!batch.Start(kReadLimit)) return false;
    holder = search;
    return true;
}

void EndWalkBatch(const void* search) {
    if (search == nullptr || holder != search) return;
    batch.Stop();
    holder = nullptr;
}

bool HoldsWalkBatch(const void* search) { return search != nullptr && holder == search; }

bool FillWalkBatch(const void* search, int directory, const UringBatch::Name* names, int count) {
    if (!HoldsWalkBatch(search) || BatchedViewHeld()) return false;
    // Counted before the attempt, as even a failed fill may overwrite the arena: bytes of earlier
    // fills must stop passing as current.
    ++fills;
    if (batch.Fill(directory, names, count)) return true;
    EndWalkBatch(search);
    return false;
}

bool WalkedFromBatch(int index, int directory, const char* name, unsigned char type, WalkedEntry& entry) {
    const UringBatch::Entry& filled = batch.At(index);
    if (filled.skipped) return OpenEntryAt(directory, name, type, entry);
    if (filled.fd < 0) return DescribeEntryAt(directory, name, type, filled.openError, entry);
    entry = WalkedEntry{};
    // Once taken, the descriptor is not closed by the next fill; a second call for the same index
    // would get -1.
    entry.fd = batch.Take(index);
    entry.status = filled.status;
    entry.bytes = filled.bytes;
    entry.bytesFill = fills;
    return true;
}

bool WalkBatchBytesCurrent(std::uint64_t fill) { return fill == fills; }

bool CloseDescriptor(int fd) {
    if (holder != nullptr) {
        batch.Retire(fd);
        return true;
    }
    return close(fd) == 0;
}

bool WalkSortedName(const void* search, int directory, const NameTable& names, std::size_t i, BatchWindow& window,
                    WalkedEntry& walked) {
    const char* name = names.NameAt(i);
    const unsigned char type = names.TypeAt(i);
    if (HoldsWalkBatch(search) && i >= window.end) {
        UringBatch::Name next[UringBatch::kSize];
        int count = 0;
        for (std::size_t n = i; n < names.Count() && count < UringBatch::kSize; ++n, ++count) {
            next[count] = UringBatch::Name{names.NameAt(n), names.TypeAt(n)};
        }
        // 70 names give windows [0, 32), [32, 64) and [64, 70). A refused fill still moves the
        // window, so its names are walked singly and, if the hold lasts, the batch is tried again
        // at its end.
        window = BatchWindow{i, i + static_cast<std::size_t>(count), FillWalkBatch(search, directory, next, count)};
    }
    // The hold is checked again because ending the batch closes the window's untaken descriptors
    // while filled stays true.
    if (window.filled && HoldsWalkBatch(search) && i >= window.start && i < window.end) {
        return WalkedFromBatch(static_cast<int>(i - window.start), directory, name, type, walked);
    }
    return OpenEntryAt(directory, name, type, walked);
}
