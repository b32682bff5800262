// The walk's batch of opens and reads (posix/UringBatch.h), one for the process. The search that
// yields from its sorted names holds it and has the regular files among its next names opened,
// described and read in one go; what it then yields of each comes from that file's descriptor, as
// the per-file path's does, and the descriptors it leaves go back with the batch's next
// submission. Whenever the batch cannot run, the walk opens and reads each file by itself and
// sees exactly what it would have seen without it.
#pragma once

#include <cstdint>

#include <cstddef>

#include "platform/posix/NameTable.h"
#include "platform/posix/UringBatch.h"
#include "platform/posix/WalkedEntry.h"

// search takes the batch; false when another search holds it or the ring cannot be set up (no
// liburing in this build, io_uring disabled or filtered, no descriptor or memory left).
bool StartWalkBatch(const void* search);

// Ends search's hold, if it has one: every descriptor the batch holds is closed, the ring's too.
void EndWalkBatch(const void* search);

// True while search holds the batch.
bool HoldsWalkBatch(const void* search);

// Opens, describes and reads names[0..count) of directory (count at most UringBatch::kSize) for
// search, which holds the batch. False when it cannot: a view of the fill before is still held
// (the batch holds on, and these names are the caller's to do one by one), or descriptors or
// memory ran out (the batch is then ended, so that the rest of the walk, done one by one, has
// every descriptor the ring took).
bool FillWalkBatch(const void* search, int directory, const UringBatch::Name* names, int count);

// Entry index of the last fill, name of type type in directory, as OpenEntryAt would describe it;
// its descriptor, if opened, is the caller's now. False, with errno set, when nothing by that
// name is there.
bool WalkedFromBatch(int index, int directory, const char* name, unsigned char type, WalkedEntry& entry);

// True when bytes read by fill number fill are still in the batch's arena.
bool WalkBatchBytesCurrent(std::uint64_t fill);

// Closes fd, a descriptor of a file the layer opened; while a walk batches, with its next
// submission (a close that cannot fail there: read-only files have nothing to write back). False,
// with errno set, when close fails.
bool CloseDescriptor(int fd);

// Which of a search's sorted names were last given to the batch: [start, end), read when filled.
struct BatchWindow {
    std::size_t start = 0;
    std::size_t end = 0;
    bool filled = false;
};

// Sorted name i of names in directory walked for search: from the batch when search holds it (the
// next names are given to it as the walk reaches the end of window), else by itself through
// OpenEntryAt. False, with errno set, when nothing by that name is there.
bool WalkSortedName(const void* search, int directory, const NameTable& names, std::size_t i, BatchWindow& window,
                    WalkedEntry& walked);
