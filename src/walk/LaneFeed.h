// A worker's files in the lanes engine (digest/Ripemd160Lanes.h): up to a lane count of them open
// at once, each read a window at a time, so that the lanes stay busy and memory stays bounded by
// lanes x window whatever the files' sizes.
//
// Each window is copied out of the file's view under the view guard before the lanes read it: the
// engine reads every lane's window together, and a guard covers one view at a time, so a file cut
// while it is read must fault in the copy, where it is caught and reported as on one thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "digest/EnginePath.h"
#include "digest/Ripemd160Lanes.h"

class MappedFile;
struct WalkJob;

class LaneFeed {
public:
    // Bytes of a file read at a time, copied out of a lane's view (less where the platform's span
    // is less). Small enough that every lane's window stays in the core's L2 cache beside the
    // engine (measured: 64 KiB twice as fast as 1 MiB). The view may hold several windows
    // (platform/ViewSpan.h, WindowedViewSpan): on POSIX it is one, read with one pread.
    static constexpr std::uint64_t kWindow = std::uint64_t{64} << 10;

    // Lanes of path's engine, at most most of them; read, when not null, counts the bytes fed.
    // Ready() is false when the engine, a reader or a window cannot be had.
    LaneFeed(EnginePath path, int most, std::atomic<std::uint64_t>* read);
    ~LaneFeed();
    LaneFeed(const LaneFeed&) = delete;
    LaneFeed& operator=(const LaneFeed&) = delete;

    bool Ready() const { return ready; }
    // Lanes free for another file.
    int Room() const { return free; }
    // Files in flight.
    bool Busy() const { return free < count; }

    // Takes job's file (job.file, opened on the walk's thread) into a free lane, its reports held
    // in job.reports; Room() must be above 0. The job when it is finished at once (not opened, or
    // it could not be mapped or read), its outcome set; null when it is in flight.
    WalkJob* Start(WalkJob& job);
    // Moves the files in flight on until one piece is done: a file that is finished then comes
    // back, its outcome set (digested, or left out with its reports held); null otherwise, and
    // when none is in flight. Between steps more files may be started.
    WalkJob* Step();
    // Closes every file in flight and leaves its job unfinished.
    void Drop();

private:
    struct Lane {
        WalkJob* job = nullptr;
        MappedFile* reader = nullptr;
        unsigned char* window = nullptr;
        Ripemd160Job digest;
        std::uint64_t done = 0;  // bytes of the file copied so far
        std::size_t viewDone = 0;  // of them, bytes of the current view
    };

    // Copies the next window of the reader's current view into the lane's window and submits it;
    // false when a page of the view could not be read (reported).
    bool Feed(Lane& lane);
    // Takes a job the engine handed back on: finishes its file, or feeds its next window.
    void Advance(Ripemd160Job* back);
    // Ends the lane's file with what came of it; the job goes to the finished ones.
    void End(Lane& lane, bool digested);

    Ripemd160Lanes* lanes = nullptr;
    Lane lane[kMaxLanes];
    int count = 0;
    int free = 0;
    bool ready = false;
    std::size_t windowSize = 0;
    std::atomic<std::uint64_t>* read;
    // Handed back by a Submit, not yet taken on; finished, not yet returned.
    Ripemd160Job* handed[kMaxLanes + 1] = {};
    int handedCount = 0;
    WalkJob* finished[kMaxLanes] = {};
    int finishedCount = 0;
};
