// What does the work on the jobs of a walk (open, read, digest): on the walk's own thread
// (walk/InlineExecutor.h) or on workers (walk/WorkerPool.h). The walk hands each batch of
// consecutive jobs to one executor and commits every job in walk order itself
// (walk/WalkPipeline.h); an executor only marks each job done, on whichever thread finished it.
#pragma once

#include <cstdint>

#include "walk/FileJob.h"

// Consecutive jobs of the ring, [first, first + count).
struct JobBatch {
    std::uint64_t first;
    int count;
};

// The jobs in flight, each in the slot of its sequence number; a slot takes its next job once the
// one in it is committed.
class JobRing {
public:
    // slots jobs; Ready() is false when there is no memory for them, and the ring is one slot of
    // its own, enough for a walk one job at a time.
    explicit JobRing(int slots);
    ~JobRing();
    JobRing(const JobRing&) = delete;
    JobRing& operator=(const JobRing&) = delete;

    bool Ready() const { return jobs != nullptr; }
    int Size() const { return size; }
    FileJob& At(std::uint64_t sequence) {
        return jobs != nullptr ? jobs[sequence % static_cast<std::uint64_t>(size)] : solo;
    }
    // The first most jobs of batch into jobs; how many.
    int Gather(const JobBatch& batch, FileJob** jobs, int most);

private:
    FileJob* jobs;
    int size;
    FileJob solo;
};

class Executor {
public:
    virtual ~Executor() = default;
    // Takes batch's jobs to do; each is marked done (FileJob::MarkDone) once finished, digested
    // or left out.
    virtual void Take(const JobBatch& batch) = 0;
    // The walk's thread waits for job, taken before and not done: moves work on here, or waits a
    // while for other threads to.
    virtual void Wait(const FileJob& job) = 0;
    // Jobs taken and not yet done.
    virtual bool Busy() const = 0;
    // False once jobs it took will never be done: every worker ended.
    virtual bool Alive() const { return true; }
    // Would take a batch now rather than wait for a whole one: a worker waits for work.
    virtual bool Hungry() const { return false; }
    // Stops, and lets go of every job taken and not done (its file closed, the job left not
    // done); nothing is done from then on.
    virtual void GiveUp() = 0;
};
