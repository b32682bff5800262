// The executor on workers: each its own thread, reading stage, digester and meter. Batches wait in
// a queue; a worker with lanes takes batches while its lanes have room and no other worker holds
// fewer jobs, so that files spread over the workers; a large file found in a batch of names goes
// back to the queue alone, for whichever worker is free.
#pragma once

#include <atomic>
#include <cstdint>

#include "digest/EnginePath.h"
#include "platform/win32.h"
#include "walk/Executor.h"
#include "walk/WorkMeter.h"

class FileFinder;
class PoolWorker;
class ReadGate;

class WorkerPool final : public Executor {
public:
    // Starts up to count workers (fewer when threads, readers or engines cannot be had), each
    // opening entries of finder's search with a batch of its own and digesting with path's engine,
    // reading the search's device through gate.
    WorkerPool(JobRing& ring, const FileFinder& finder, int count, EnginePath path, ReadGate& gate);
    // GiveUp, then the workers are gone.
    ~WorkerPool() override;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Workers running.
    int Running() const { return made; }

    void Take(const JobBatch& batch) override;
    void Wait(const FileJob& job) override;
    bool Busy() const override;
    bool Alive() const override { return made > 0 && ended.load(std::memory_order_acquire) < made; }
    bool Hungry() const override;
    void GiveUp() override;

    // What every worker has read, and the large file being read longest (null for none) with how
    // far into it; for the progress line.
    std::uint64_t Read() const;
    const FileJob* Largest(std::uint64_t least) const;

private:
    friend class PoolWorker;

    // A worker's loop: takes batches until told to stop.
    void Work(PoolWorker& worker);
    // True when no other worker holds fewer jobs than worker. Under lock.
    bool LeastLoaded(const PoolWorker& worker) const;
    // Opens batch's jobs together on worker's thread. A large file among several goes back to the
    // queue alone, for whichever worker is free: its bit in the mask returned is set.
    std::uint32_t OpenBatch(PoolWorker& worker, const JobBatch& batch);
    // Whether the job the walk's thread waits for is done, so that it is to be woken. Under lock.
    bool AwaitedDone();
    // Wakes the walk's thread when pending says so, and clears it.
    void WakeWalk(bool& pending);
    // A worker's loop is over: counted, and the walk's thread woken to see.
    void WorkerEnded();

    JobRing& ring;
    ReadGate& gate;
    PoolWorker** workers;
    int made = 0;
    // Guarded by lock.
    mutable CRITICAL_SECTION lock;
    CONDITION_VARIABLE workToDo;
    CONDITION_VARIABLE jobsDone;
    JobBatch* queue;  // batches handed out, not yet taken: a ring of as many as the jobs
    std::uint64_t queueHead = 0;
    std::uint64_t queueTail = 0;
    std::uint64_t taken = 0;     // jobs handed to the pool
    bool abandoning = false;     // stop after the job on hand, the queue left as it is
    int idle = 0;                // workers waiting for a batch
    std::atomic<int> ended{0};   // workers whose loop is over; set under lock
    static constexpr std::uint64_t kNothingAwaited = ~std::uint64_t{0};
    std::uint64_t awaited = kNothingAwaited;  // the job the walk's thread waits for
};
