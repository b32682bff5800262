#include "walk/WalkPipeline.h"

#include <new>

JobRing::JobRing(int slots) : jobs(new (std::nothrow) FileJob[static_cast<std::size_t>(slots)]), size(slots) {
    if (jobs == nullptr) size = 1;
}

JobRing::~JobRing() { delete[] jobs; }

int JobRing::Gather(const JobBatch& batch, FileJob** into, int most) {
    const int count = batch.count < most ? batch.count : most;
    for (int i = 0; i < count; ++i) into[i] = &At(batch.first + static_cast<std::uint64_t>(i));
    return count;
}

WalkPipeline::WalkPipeline(JobRing& ring, const PipelinePolicy& policy, Executor& here, Executor* workers,
                           Executor& spare, WalkCommitter& committer)
    : ring(ring), policy(policy), here(here), workers(workers), spare(spare), committer(committer) {
    const auto slots = static_cast<std::uint64_t>(ring.Size());
    if (this->policy.window > slots) this->policy.window = slots;
}

WalkPipeline::Route WalkPipeline::RouteOf(const FileJob& job) const {
    // What is no file goes with the batch it falls in, for batches hold consecutive jobs; outside
    // one it is done as it is.
    if (!job.IsFile()) return submitted > batchFirst ? batchRoute : Route::None;
    if (workers == nullptr) return Route::Here;
    if (job.kind == FileJob::Kind::File && job.WalkedSize() < policy.hereBelow) return Route::Here;
    return Route::Workers;
}

FileJob& WalkPipeline::Next() {
    while (submitted - committed >= policy.window) {
        CommitFinished();
        if (submitted - committed < policy.window) break;
        AwaitNext();
    }
    FileJob& job = ring.At(submitted);
    job.Reset(submitted);
    return job;
}

void WalkPipeline::Submit() {
    FileJob& job = ring.At(submitted);
    if (fallen) {
        // Done by the spare as it is committed, now: every job before it is committed already.
        ++submitted;
        batchFirst = submitted;
        CommitFinished();
        return;
    }
    const Route route = RouteOf(job);
    if (route == Route::None) {
        job.MarkDone();
        ++submitted;
        batchFirst = submitted;
        CommitFinished();
        return;
    }
    // Batches hold consecutive jobs of one executor; a large file goes alone.
    if (submitted > batchFirst &&
        (route != batchRoute || (job.kind == FileJob::Kind::File && job.WalkedSize() >= policy.batchBytes))) {
        CloseBatch();
    }
    batchRoute = route;
    ++submitted;
    batchBytes += job.WalkedSize();
    const std::uint64_t files = submitted - batchFirst;
    bool close = batchBytes >= policy.batchBytes || files >= static_cast<std::uint64_t>(policy.batchFiles);
    // A file the search described, kept here, is read at once: nothing is opened ahead of it.
    if (route == Route::Here && job.kind == FileJob::Kind::File) close = true;
    // Names yielded unopened cost the walk next to nothing: their batches are always whole.
    if (!close && route == Route::Workers && job.kind != FileJob::Kind::Unopened &&
        (files >= static_cast<std::uint64_t>(policy.hurriedFiles) || batchBytes >= policy.hurriedBytes)) {
        // A waiting worker takes what there is rather than wait for a whole batch.
        close = workers->Hungry();
    }
    if (close) CloseBatch();
    CommitFinished();
}

void WalkPipeline::CloseBatch() {
    if (submitted == batchFirst) return;
    const JobBatch batch{batchFirst, static_cast<int>(submitted - batchFirst)};
    Executor& to = batchRoute == Route::Workers ? *workers : here;
    batchFirst = submitted;
    batchBytes = 0;
    batchRoute = Route::None;
    to.Take(batch);
}

void WalkPipeline::Finish() {
    CloseBatch();
    while (committed < submitted) {
        CommitFinished();
        if (committed == submitted) break;
        AwaitNext();
    }
    committer.Tally();
}

bool WalkPipeline::CommitNext() {
    const std::uint64_t before = committed;
    while (committed == before && committed < submitted) {
        CommitFinished();
        if (committed != before) break;
        AwaitNext();
    }
    return committed != before;
}

void WalkPipeline::AwaitNext() {
    // The next job in order may be in the batch still open: out it goes.
    if (committed >= batchFirst && submitted > batchFirst) {
        CloseBatch();
        return;
    }
    const FileJob& next = ring.At(committed);
    // Work here first; a file finished here is told once it is committed.
    if (here.Busy()) {
        here.Wait(next);
    } else if (workers != nullptr) {
        workers->Wait(next);
        committer.Tally();
    }
}

bool WalkPipeline::FallBack() {
    if (fallen) return false;
    if (workers != nullptr) workers->GiveUp();
    here.GiveUp();
    fallen = true;
    // The files opened for jobs not done are let go now, to be opened again as each is done:
    // held until then, they are descriptors one thread would not hold, and under a descriptor
    // limit the jobs before them could not be opened.
    for (std::uint64_t i = committed; i < submitted; ++i) {
        FileJob& job = ring.At(i);
        if (job.Done() || job.file == INVALID_HANDLE_VALUE) continue;
        CloseHandle(job.file);
        job.file = INVALID_HANDLE_VALUE;
    }
    batchFirst = submitted;
    batchBytes = 0;
    batchRoute = Route::None;
    return true;
}

void WalkPipeline::CommitFinished() {
    bool any = false;
    while (committed < submitted) {
        FileJob& job = ring.At(committed);
        if (!fallen) {
            if (!job.Done()) {
                // Each worker stopped for a later job that failed, and this one was left in the
                // queue: from here on the walk goes on one thread, as it would from those.
                if (workers == nullptr || workers->Alive()) break;
                FallBack();
            } else if (job.NeedsAgain()) {
                // From this job on, one thread does what the executors could not.
                FallBack();
            }
        }
        // With the executors gone, what they finished stands and the rest is done again here.
        if (fallen && (!job.Done() || job.NeedsAgain())) {
            job.Again();
            spare.Take(JobBatch{committed, 1});
            while (!job.Done() && spare.Busy()) spare.Wait(job);
        }
        complete = committer.Commit(job) && complete;
        job.stage = FileJob::Stage::Committed;
        ++committed;
        any = true;
    }
    if (any) committer.Tally();
}
