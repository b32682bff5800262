// The walk's one pipeline: each entry the search yields becomes a job in a ring of slots; jobs go
// in batches of consecutive ones to an executor (the walk's own thread, or workers); and every job
// is committed in walk order, on the walk's thread, in this one place, so that standard output,
// standard error and the status are byte for byte what one thread gives: parallelism is never
// visible except in time. The order lives here and nowhere else (sequence numbers, one in-order
// committer).
//
// When a job fails for want of memory or descriptors (which the jobs in flight may have used up),
// or the workers all end, the pipeline falls back, in one place (FallBack): the executors are
// given up with all they hold, and from that job on every job not done is done again on the
// walk's thread, one file at a time, by the spare executor.
#pragma once

#include <cstdint>

#include "walk/Executor.h"

// Told of each job in walk order, on the walk's thread: its reports, its record or what was left
// out. False when the walk is no longer whole.
class WalkCommitter {
public:
    virtual ~WalkCommitter() = default;
    virtual bool Commit(FileJob& job) = 0;
    // Called while the walk waits or commits, to redraw the progress line.
    virtual void Tally() {}
};

// How the pipeline hands jobs out (walk/WalkPolicy.h has the walk's own figures).
struct PipelinePolicy {
    std::uint64_t window;        // jobs in flight at most
    std::uint64_t hereBelow;     // files described by the search below this size stay here
    int batchFiles;              // a batch holds at most this many jobs
    std::uint64_t batchBytes;    // and is closed once it holds this many bytes
    int hurriedFiles;            // a batch of opened files goes to a hungry executor at this many
    std::uint64_t hurriedBytes;  // files, or bytes
};

class WalkPipeline {
public:
    // here runs on the walk's thread; workers, when not null, elsewhere; spare, on the walk's
    // thread, one job at a time once the pipeline falls back.
    WalkPipeline(JobRing& ring, const PipelinePolicy& policy, Executor& here, Executor* workers, Executor& spare,
                 WalkCommitter& committer);
    WalkPipeline(const WalkPipeline&) = delete;
    WalkPipeline& operator=(const WalkPipeline&) = delete;

    // The job to fill next, in walk order (Reset); commits finished jobs while it waits for room.
    FileJob& Next();
    // The job Next gave is filled: it goes to its executor's batch.
    void Submit();
    // Hands out what is left, and commits every job to the last.
    void Finish();
    // Commits the next job in walk order, waiting for it; false when every job is committed.
    bool CommitNext();
    // Gives the executors up, with all they hold: from the first job not committed on, every job
    // not done is done again by the spare. False when it had fallen back already.
    bool FallBack();
    bool FallenBack() const { return fallen; }
    // Every commit said the walk is whole.
    bool Complete() const { return complete; }

private:
    enum class Route { None, Here, Workers };

    // Where job goes.
    Route RouteOf(const FileJob& job) const;
    // Ends the open batch and hands it to its executor.
    void CloseBatch();
    // Commits every finished job in order; falls back when one needs it.
    void CommitFinished();
    // Waits a while for the next job in walk order.
    void AwaitNext();

    JobRing& ring;
    PipelinePolicy policy;
    Executor& here;
    Executor* workers;
    Executor& spare;
    WalkCommitter& committer;
    std::uint64_t submitted = 0;   // jobs submitted, by sequence
    std::uint64_t committed = 0;   // jobs committed
    std::uint64_t batchFirst = 0;  // the open batch: [batchFirst, submitted)
    std::uint64_t batchBytes = 0;
    Route batchRoute = Route::None;
    bool fallen = false;
    bool complete = true;
};
