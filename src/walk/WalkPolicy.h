// Every size threshold, batch limit and count the walk is tuned by, in one table, each with the
// measurement behind it (bench/README.md has the runs). Nothing here changes what the walk lists,
// only when and where the work on a file is done.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ViewSpan.h"

namespace walkpolicy {

// Workers by default at most: where more stop paying on their own ("Several files at once").
inline constexpr int kDefaultWorkers = 8;
// The most VORSUM_THREADS may ask for.
inline constexpr int kMostWorkers = 64;

// Jobs the walk keeps in flight at most: bounds memory at about a megabyte of jobs. Fewer with
// few workers when the walk's thread opens files (Window).
inline constexpr int kSlots = 1024;
// A tree's walk keeps more, about three megabytes: its files come in walk order, and a long
// file (a library under five names) holds every later one back from being committed; with room
// for the thousands after it, the other workers go on meanwhile rather than wait (the 6,456
// files of /usr/lib/x86_64-linux-gnu: 0.49 s against 0.73 s with 1,024 on 5 cores).
inline constexpr int kTreeSlots = 4096;

// A tree's directories whose searches the walk keeps open at most, beyond those it stands in:
// each holds a descriptor and its names until the last of its files is committed, and a tree of
// directories holding a file each would otherwise keep a search open per job in flight (a tree's
// ring, kTreeSlots, would). Fewer under a low descriptor limit: at most a quarter of what may be
// open, the rest left to files.
inline constexpr int kOpenSearches = 1024;
inline int OpenSearches(std::uint64_t openFilesAllowed) {
    const std::uint64_t share = openFilesAllowed / 4;
    return share < static_cast<std::uint64_t>(kOpenSearches) ? static_cast<int>(share) : kOpenSearches;
}

// A batch: at most this many files, and closed once it holds this many bytes; a file of at least
// that many bytes goes alone ("Several files at once": a batch of 32 names is what one open
// batch of the platform reads ahead together).
inline constexpr int kBatchFiles = 32;
inline constexpr std::uint64_t kBatchBytes = std::uint64_t{1} << 20;
static_assert(kBatchFiles <= 32, "a batch's jobs handed back are a 32-bit mask");

// While a worker waits, a batch of opened files goes out once it holds this many files or bytes
// rather than wait to be whole.
inline constexpr int kHurriedFiles = 4;
inline constexpr std::uint64_t kHurriedBytes = std::uint64_t{64} << 10;

// Where the search describes its entries (Windows, and a search's first entry), a file below
// this size stays on the walk's thread, in its own lanes, while workers run: in lanes a digest of
// a few blocks costs less than handing the file out ("Small files in lanes"). With a single
// worker beside the walk (one core), up to the larger size: a worker on the same core adds only
// the hand-off (10,000 files of 100 to 4,000 bytes: 1.20 x kept here, 0.85 x handed out).
inline constexpr std::uint64_t kHereWithWorkersBytes = std::uint64_t{8} << 10;
inline constexpr std::uint64_t kHereWithOneWorkerBytes = std::uint64_t{64} << 10;

// Bytes of a file fed to lanes at a time, copied out of its view: small enough that every lane's
// window stays in the core's L2 cache beside the engine (64 KiB twice as fast as 1 MiB, "Lanes").
inline constexpr std::uint64_t kLaneWindow = std::uint64_t{64} << 10;

// Bytes the one-message engine digests between two looks of the progress line: far above the
// block size, so it costs nothing measurable.
inline constexpr std::size_t kMessagePiece = std::size_t{16} << 20;

// Files in the lanes of all workers together, each holding a view (platform/ViewSpan.h has how
// many views there may be), with room left for the workers' own readers.
inline constexpr int kFilesInLanes = kViewsAtOnce * 3 / 4;

// Workers enough that the walk's thread gains by leaving the opens to them: with fewer, the
// search's own descriptions are used and the walk's thread opens (one core: the hand-off of
// names would only add to the work of the core they share).
inline constexpr int kWorkersToOpen = 2;

// How long the walk's thread waits for a worker before it looks at the progress line again.
inline constexpr unsigned long kTallyMilliseconds = 100;

// A worker's stack: its deepest road (the layer's calls under the view guard) takes a few KiB.
// Small, so that the 32-bit build's address space keeps its room for views.
inline constexpr std::size_t kWorkerStack = std::size_t{256} << 10;

// The jobs in flight at most with workers workers: a batch and a job more on each, and the batch
// being filled, when the walk's thread opens the files (each job then holds a descriptor); every
// slot when the workers open their own (names cost nothing until opened). With no worker, the
// walk's own lanes and two batches.
// slots: the ring's, kSlots or kTreeSlots.
inline constexpr std::uint64_t Window(int workers, bool workersOpen, int lanesHere, int slots = kSlots) {
    if (workers == 0) return static_cast<std::uint64_t>(lanesHere) + 2 * kBatchFiles;
    const auto all = static_cast<std::uint64_t>(slots);
    if (workersOpen) return all;
    const std::uint64_t needed = static_cast<std::uint64_t>(workers) * (kBatchFiles + 1) + kBatchFiles;
    return needed < all ? needed : all;
}

// Files described by the search below this size stay on the walk's thread beside workers;
// none when the workers open their own (the walk's thread then keeps no stage).
inline constexpr std::uint64_t HereBelow(int workers, bool workersOpen) {
    if (workersOpen) return 0;
    return workers == 1 ? kHereWithOneWorkerBytes : kHereWithWorkersBytes;
}

// Reading for the device (walk/ReadGate.h, walk/ReaderLearner.h). A device that says it seeks, or
// says nothing, is read one file at a time to begin with; up to this many files at once where the
// reads show it pays, beyond that with no bound. VORSUM_READERS may ask for up to kMostWorkers.
inline constexpr int kMostReaders = 8;
// A reader's stream is judged over this many bytes: a disk's readahead (a few hundred KiB) evens
// out over it, and a fast device is let go of in a few milliseconds (the virtio disk here: 32 x
// 64 MiB cold, 0.33 s with the first 16 MiB read alone, 0.31 s with none).
inline constexpr std::uint64_t kStreamSample = std::uint64_t{4} << 20;
// A device that gives one reader this much (bytes a second) seeks too little to matter beside the
// digest: no spinning disk streams a third of it (a virtio disk here: 6 GiB/s cold).
inline constexpr double kFastStream = 1024.0 * 1024 * 1024;
// A period of the device's reading, over which the readers' rates are compared: long enough for
// many files of any size, short enough that a trial that does not pay costs little (on a disk
// that seeks, two readers give a tenth of one: a trial loses most of a period).
inline constexpr std::uint64_t kPeriodMicros = 200'000;
// Twice the readers are tried only where one gives at least this much (bytes a second): a device
// slower per stream is a spinning disk, a share or a slow stick; a trial costs the disk a seek at
// every switch between its two files (on the disk model, some twenty in 200 ms against the two of
// reading file after file), and the others give too little more to pay for it.
inline constexpr double kTrialFloor = 320.0 * 1024 * 1024;
// Twice the readers are kept when the device then gives this many times as much in all.
inline constexpr double kTrialGain = 1.25;
// Periods before the first trial, and how much longer each trial that did not pay makes the wait
// before the next, up to the last figure (every 51 s or so).
inline constexpr int kFirstTrialPeriods = 4;
inline constexpr int kTrialBackoff = 4;
inline constexpr int kLatestTrialPeriods = 256;

}  // namespace walkpolicy
