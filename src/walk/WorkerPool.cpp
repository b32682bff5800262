#include "walk/WorkerPool.h"

#include <new>

#include "digest/Ripemd160.h"
#include "fileaccess/MappedFile.h"
#include "walk/Digester.h"
#include "walk/Progress.h"
#include "walk/ReadGate.h"
#include "walk/ReadStage.h"
#include "walk/WalkPolicy.h"

// What a worker's stage tells of its reading: a large file started wakes the walk's thread, which
// shows it on the progress line then rather than when a wait runs out (it may be read by then).
class LargeFileWake final : public WalkTick {
public:
    explicit LargeFileWake(CONDITION_VARIABLE& walk) : walk(walk) {}
    void Started(const FileJob& job) override {
        if (job.WalkedSize() >= Progress::kLargeFile) WakeConditionVariable(&walk);
    }
    void Fed(const FileJob&) override {}
    void Committed(const FileJob&) override {}
    void Tick() override {}

private:
    CONDITION_VARIABLE& walk;
};

// One worker: its thread, its engine, digester, reading stage and meter, made on the walk's
// thread and used on the worker's alone.
class PoolWorker {
public:
    PoolWorker(WorkerPool& pool, const FileFinder& finder, EnginePath path, int lanes, ReadGate& gate)
        : pool(pool), wake(pool.jobsDone), engine(new (std::nothrow) Ripemd160),
          digester(engine != nullptr ? Digester::Create(path, lanes, *engine) : nullptr),
          stage(digester != nullptr ? new (std::nothrow) ReadStage(finder, true, *digester, lanes, nullptr, meter, gate)
                                    : nullptr) {
        meter.TickTo(&wake);
    }
    ~PoolWorker() {
        delete stage;
        delete digester;
        delete engine;
    }
    PoolWorker(const PoolWorker&) = delete;
    PoolWorker& operator=(const PoolWorker&) = delete;

    bool Ready() const { return stage != nullptr && stage->Ready(); }

    static DWORD WINAPI Main(LPVOID parameter) {
        auto* worker = static_cast<PoolWorker*>(parameter);
        worker->pool.Work(*worker);
        worker->pool.WorkerEnded();
        // Its ring is its own thread's to submit to, closes and all.
        delete worker->stage;
        worker->stage = nullptr;
        return 0;
    }

    WorkerPool& pool;
    LargeFileWake wake;
    Ripemd160* engine;
    Digester* digester;
    WorkMeter meter;
    ReadStage* stage;
    // Jobs taken and not yet finished; guarded by the pool's lock.
    int held = 0;
    HANDLE thread = nullptr;
};

WorkerPool::WorkerPool(JobRing& ring, const FileFinder& finder, int count, EnginePath path, ReadGate& gate)
    : ring(ring), gate(gate), workers(new (std::nothrow) PoolWorker*[count > 0 ? count : 1]),
      queue(new (std::nothrow) JobBatch[static_cast<std::size_t>(ring.Size())]) {
    InitializeCriticalSection(&lock);
    InitializeConditionVariable(&workToDo);
    InitializeConditionVariable(&jobsDone);
    if (workers == nullptr || queue == nullptr) return;
    // The lanes of all workers together hold a view each: without enough, one file at a time.
    const int lanes = walkpolicy::kFilesInLanes / (count > 0 ? count : 1);
    for (int i = 0; i < count; ++i) {
        auto* worker = new (std::nothrow) PoolWorker(*this, finder, path, lanes, gate);
        if (worker != nullptr && !worker->Ready()) {
            delete worker;
            worker = nullptr;
        }
        if (worker == nullptr) break;
        worker->thread = CreateThread(nullptr, walkpolicy::kWorkerStack, PoolWorker::Main, worker,
                                      STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
        if (worker->thread == nullptr) {
            delete worker;
            break;
        }
        // Under the lock: the workers already running look at each other (LeastLoaded).
        EnterCriticalSection(&lock);
        workers[made++] = worker;
        LeaveCriticalSection(&lock);
    }
}

WorkerPool::~WorkerPool() {
    GiveUp();
    DeleteCriticalSection(&lock);
    delete[] queue;
    delete[] workers;
}

void WorkerPool::Take(const JobBatch& batch) {
    EnterCriticalSection(&lock);
    queue[queueTail % static_cast<std::uint64_t>(ring.Size())] = batch;
    ++queueTail;
    LeaveCriticalSection(&lock);
    // Woken with the lock let go: a worker woken under it would only wait for it.
    WakeConditionVariable(&workToDo);
}

bool WorkerPool::Hungry() const {
    EnterCriticalSection(&lock);
    const bool hungry = idle > 0 && queueHead == queueTail;
    LeaveCriticalSection(&lock);
    return hungry;
}

bool WorkerPool::Busy() const { return made > 0; }

void WorkerPool::Wait(const FileJob& job) {
    EnterCriticalSection(&lock);
    // With every worker ended, nothing is coming: the walk gives them up.
    if (!job.Done() && Alive()) {
        awaited = job.sequence;
        SleepConditionVariableCS(&jobsDone, &lock, walkpolicy::kTallyMilliseconds);
        awaited = kNothingAwaited;
    }
    LeaveCriticalSection(&lock);
}

bool WorkerPool::AwaitedDone() { return awaited != kNothingAwaited && ring.At(awaited).Done(); }

void WorkerPool::WakeWalk(bool& pending) {
    if (pending) WakeConditionVariable(&jobsDone);
    pending = false;
}

void WorkerPool::WorkerEnded() {
    EnterCriticalSection(&lock);
    ended.fetch_add(1, std::memory_order_release);
    LeaveCriticalSection(&lock);
    WakeConditionVariable(&jobsDone);
}

void WorkerPool::GiveUp() {
    if (made == 0) return;
    // A worker waiting for a place to read would never see that it is to stop.
    gate.Lift();
    EnterCriticalSection(&lock);
    abandoning = true;
    WakeAllConditionVariable(&workToDo);
    LeaveCriticalSection(&lock);
    for (int i = 0; i < made; ++i) {
        WaitForSingleObject(workers[i]->thread, INFINITE);
        CloseHandle(workers[i]->thread);
        delete workers[i];
    }
    made = 0;
    queueHead = queueTail;
}

std::uint64_t WorkerPool::Read() const {
    std::uint64_t read = 0;
    for (int i = 0; i < made; ++i) read += workers[i]->meter.read.load(std::memory_order_relaxed);
    return read;
}

const FileJob* WorkerPool::Largest(std::uint64_t least) const {
    const FileJob* large = nullptr;
    for (int i = 0; i < made; ++i) {
        const FileJob* job = workers[i]->meter.current.load(std::memory_order_acquire);
        // The large file read longest shows: the first in walk order of those being read.
        if (job != nullptr && job->WalkedSize() >= least && (large == nullptr || job->sequence < large->sequence)) {
            large = job;
        }
    }
    return large;
}

bool WorkerPool::LeastLoaded(const PoolWorker& worker) const {
    for (int i = 0; i < made; ++i) {
        if (workers[i] != &worker && workers[i]->held < worker.held) return false;
    }
    return true;
}

std::uint32_t WorkerPool::OpenBatch(PoolWorker& worker, const JobBatch& batch) {
    FileJob* jobs[walkpolicy::kBatchFiles] = {};
    const int count = ring.Gather(batch, jobs, walkpolicy::kBatchFiles);
    worker.stage->Prepare(jobs, count);
    std::uint32_t handedBack = 0;
    for (int i = 0; i < count; ++i) {
        FileJob& job = *jobs[i];
        const bool unopened = job.kind == FileJob::Kind::Unopened && job.stage == FileJob::Stage::Yielded;
        worker.stage->Open(job);
        // Large files spread over the workers as they would have if their sizes had been known
        // when the batch was made (8 x 64 MiB in one batch: one worker, not five).
        if (unopened && batch.count > 1 && made > 1 && job.stage == FileJob::Stage::Opened &&
            job.WalkedSize() >= walkpolicy::kBatchBytes) {
            handedBack |= std::uint32_t{1} << i;
        }
    }
    // A batch of large files only: the first stays, for this worker would be idle otherwise.
    const std::uint32_t all = count == 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << count) - 1;
    if (handedBack == all) handedBack &= handedBack - 1;
    if (handedBack == 0) return 0;
    worker.stage->PassOver(handedBack);
    EnterCriticalSection(&lock);
    // At the head of the queue, first in walk order first: they are taken before any batch still
    // to be opened, so that the descriptors open stay about a batch's more than the workers'.
    for (int i = count - 1; i >= 0; --i) {
        if ((handedBack >> i & 1) == 0) continue;
        --queueHead;
        queue[queueHead % static_cast<std::uint64_t>(ring.Size())] = JobBatch{batch.first + static_cast<std::uint64_t>(i), 1};
        --worker.held;
    }
    WakeAllConditionVariable(&workToDo);
    LeaveCriticalSection(&lock);
    return handedBack;
}

void WorkerPool::Work(PoolWorker& worker) {
    ReadStage& stage = *worker.stage;
    // Batches taken, in order, and how far into the first the stage is.
    JobBatch takenBatches[kMaxLanes + 1];
    int takenCount = 0;
    int nextInFirst = 0;
    // The first batch's jobs are opened as its first is started; those handed back are passed.
    bool firstOpened = false;
    std::uint32_t firstHandedBack = 0;
    int jobsTaken = 0;  // of the batches taken, jobs not yet started
    // A job failed for want of memory or descriptors: the walk goes on one thread from it on, so
    // this worker starts nothing more and ends once its lanes are empty.
    bool stopping = false;
    // The walk's thread is woken for the job it waits for with the lock let go, as in Take.
    bool wakeWalk = false;
    EnterCriticalSection(&lock);
    for (;;) {
        while (!abandoning && !stopping && queueHead != queueTail && takenCount <= kMaxLanes &&
               jobsTaken < stage.Room() + 1 && LeastLoaded(worker)) {
            const JobBatch batch = queue[queueHead % static_cast<std::uint64_t>(ring.Size())];
            ++queueHead;
            takenBatches[takenCount++] = batch;
            jobsTaken += batch.count;
            worker.held += batch.count;
        }
        if (abandoning) break;
        if (!stage.Busy() && (stopping || jobsTaken == 0)) {
            if (stopping) break;
            WakeWalk(wakeWalk);
            ++idle;
            SleepConditionVariableCS(&workToDo, &lock, INFINITE);
            --idle;
            continue;
        }
        LeaveCriticalSection(&lock);
        WakeWalk(wakeWalk);
        int finishedCount = 0;
        FileJob* finished[kMaxLanes + 1];
        // Every free lane takes the next job, in walk order. Jobs that end at once (not opened)
        // take no lane: finished has room for each.
        while (!stopping && stage.Room() > 0 && jobsTaken > 0 && finishedCount <= kMaxLanes) {
            if (!firstOpened) {
                firstHandedBack = OpenBatch(worker, takenBatches[0]);
                firstOpened = true;
            }
            const int at = nextInFirst;
            const bool handedBack = (firstHandedBack >> at & 1) != 0;
            FileJob& job = ring.At(takenBatches[0].first + static_cast<std::uint64_t>(at));
            --jobsTaken;
            if (++nextInFirst == takenBatches[0].count) {
                for (int i = 1; i < takenCount; ++i) takenBatches[i - 1] = takenBatches[i];
                --takenCount;
                nextInFirst = 0;
                firstOpened = false;
                firstHandedBack = 0;
            }
            if (handedBack) continue;
            if (FileJob* done = stage.Start(job)) {
                finished[finishedCount++] = done;
                if (done->NeedsAgain()) stopping = true;
            }
        }
        if (finishedCount == 0) {
            if (FileJob* done = stage.Step()) finished[finishedCount++] = done;
        }
        for (int i = 0; i < finishedCount; ++i) {
            if (finished[i]->NeedsAgain()) stopping = true;
            worker.meter.Finished(*finished[i]);
            finished[i]->MarkDone();
        }
        EnterCriticalSection(&lock);
        worker.held -= finishedCount;
        wakeWalk = finishedCount > 0 && AwaitedDone();
    }
    LeaveCriticalSection(&lock);
    // The jobs it took and did not start are nobody's now, and may come before the one it
    // stopped for, while the other workers wait for work: each is given back as done for want
    // of what the workers held (its file let go), so that the walk does it again on one thread.
    for (int t = 0; t < takenCount; ++t) {
        for (int i = t == 0 ? nextInFirst : 0; i < takenBatches[t].count; ++i) {
            if (t == 0 && (firstHandedBack >> i & 1) != 0) continue;
            FileJob& job = ring.At(takenBatches[t].first + static_cast<std::uint64_t>(i));
            if (job.file != INVALID_HANDLE_VALUE) {
                CloseHandle(job.file);
                job.file = INVALID_HANDLE_VALUE;
            }
            job.stage = FileJob::Stage::LeftOut;
            job.outcome.shortage = true;
            job.MarkDone();
            wakeWalk = true;
        }
    }
    WakeWalk(wakeWalk);
    // Another worker may be waiting for work the queue still holds.
    WakeAllConditionVariable(&workToDo);
    worker.meter.current.store(nullptr, std::memory_order_release);
    // What is still in the lanes is done again on one thread.
    stage.Drop();
}
