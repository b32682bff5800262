#include "walk/FileWorkers.h"

#include <cerrno>
#include <cstddef>
#include <new>

#include "digest/Ripemd160.h"
#include "fileaccess/MappedFile.h"
#include "fileaccess/SearchOpener.h"
#include "platform/ResourceShortage.h"
#include "walk/LaneFeed.h"
#include "walk/Progress.h"

namespace {

// How long the walk's thread waits for a worker before it looks at the progress line again.
constexpr DWORD kTallyMilliseconds = 100;

// A worker's stack: its deepest road (the layer's calls under the view guard) takes a few KiB.
// Small, so that the 32-bit build's address space keeps its room for views.
constexpr std::size_t kWorkerStack = std::size_t{256} << 10;

}  // namespace

// One worker: its thread, its reader and engine, and what it tells the progress line. The reader
// and the engine are made on the walk's thread and used on the worker's alone.
class WorkerThread final : public DigestProgress {
public:
    WorkerThread(FileWorkers& workers, MappedFile* reader, Ripemd160* engine)
        : workers(workers), reader(reader), engine(engine), digest(*reader, *engine) {}
    ~WorkerThread() override {
        delete opener;
        delete feed;
        delete engine;
        delete reader;
    }
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // The one place a worker works on a file: the reports it makes are the job's, to be written
    // in walk order. True when the job needs doing again on one thread (FileWorkers::NeedsRetry);
    // once it is done the job is the walk's thread's, and no longer this worker's to look at.
    bool Run(WalkJob& job) {
        // Opened before the progress line may look at its size and name.
        if (job.deferred) OpenJob(job);
        current.store(&job, std::memory_order_release);
        this->job = &job;
        if (job.file != INVALID_HANDLE_VALUE) {
            HoldReports(&job.reports);
            const HANDLE file = job.file;
            job.file = INVALID_HANDLE_VALUE;
            job.outcome = digest.Run(job.name, file, *this);
            HoldReports(nullptr);
        }
        if (job.outcome.kind == FileOutcome::Kind::Digested) FileAdvanced(job.outcome.size);
        current.store(nullptr, std::memory_order_release);
        const bool retry = FileWorkers::NeedsRetry(job);
        job.done.store(true, std::memory_order_release);
        return retry;
    }

    // Describes and opens a job yielded unopened, as the search would have yielded it and
    // CreateFileA opened it; its reports are the job's. A job whose entry is gone by now is no
    // file and no directory: nothing is filed for it, as the search would have passed it over.
    void OpenJob(WalkJob& job) {
        job.deferred = false;
        SearchOpener* from = Opener();
        if (from == nullptr) {
            // No memory for an opener: a shortage, which the walk's thread does again, as one
            // thread would.
            job.outcome.kind = FileOutcome::Kind::ShortOpened;
            job.outcome.error = ERROR_NOT_ENOUGH_MEMORY;
            return;
        }
        HoldReports(&job.reports);
        const SearchOpener::Opened opened = from->Open(job.place, false);
        HoldReports(nullptr);
        if (!opened.there) {
            job.isFile = false;
            job.attributes = 0;
            return;
        }
        job.Describe(opened.entry);
        job.file = opened.file;
        if (job.isFile && job.file == INVALID_HANDLE_VALUE) {
            job.outcome.kind = opened.shortOfResources ? FileOutcome::Kind::ShortOpened : FileOutcome::Kind::LeftOut;
            job.outcome.error = opened.error;
        }
    }

    // Its opener, made at the first need on its own thread; null when there is no memory for it.
    SearchOpener* Opener() {
        if (opener == nullptr) opener = new (std::nothrow) SearchOpener(*workers.search, true);
        return opener;
    }

    void FileStarted(const char*, std::uint64_t) override {}
    void FileAdvanced(std::uint64_t done) override {
        const std::uint64_t before = job->read.load(std::memory_order_relaxed);
        if (done <= before) return;
        job->read.store(done, std::memory_order_relaxed);
        read.fetch_add(done - before, std::memory_order_relaxed);
    }

    static DWORD WINAPI Main(LPVOID parameter) {
        auto* worker = static_cast<WorkerThread*>(parameter);
        // The reports this thread holds name the errno of the walk's thread when they are written;
        // its own starts as that one did, so that nothing of it differs.
        errno = worker->workers.errnoAtStart;
        worker->workers.Work(*worker);
        worker->workers.WorkerEnded();
        // Its ring is its own thread's to submit to, closes and all.
        delete worker->opener;
        worker->opener = nullptr;
        return 0;
    }

    FileWorkers& workers;
    MappedFile* reader;
    Ripemd160* engine;
    FileDigest digest;
    // Its lanes, or null to digest one file at a time.
    LaneFeed* feed = nullptr;
    // Its opens of the jobs yielded unopened; made on its own thread at the first.
    SearchOpener* opener = nullptr;
    // Jobs taken and not yet finished; guarded by the workers' lock.
    int held = 0;
    HANDLE thread = nullptr;
    WalkJob* job = nullptr;
    // For the progress line, read from the walk's thread.
    std::atomic<WalkJob*> current{nullptr};
    alignas(64) std::atomic<std::uint64_t> read{0};
};

FileWorkers::FileWorkers(int count, JobFiler& filer, Progress* progress, EnginePath path)
    : filer(filer), progress(progress), slots(new (std::nothrow) WalkJob[kSlots]),
      workers(new (std::nothrow) WorkerThread*[count > 0 ? count : 1]),
      queue(new (std::nothrow) Batch[kSlots]), errnoAtStart(errno) {
    InitializeCriticalSection(&lock);
    InitializeConditionVariable(&workToDo);
    InitializeConditionVariable(&jobsDone);
    // Without room for the jobs every one runs in place, as it would on one thread.
    if (slots == nullptr || workers == nullptr || queue == nullptr) return;
    for (int i = 0; i < count; ++i) {
        auto* reader = new (std::nothrow) MappedFile;
        auto* engine = new (std::nothrow) Ripemd160;
        WorkerThread* worker = reader != nullptr && engine != nullptr
                                   ? new (std::nothrow) WorkerThread(*this, reader, engine)
                                   : nullptr;
        if (worker == nullptr) {
            delete engine;
            delete reader;
            break;
        }
        if (path != EnginePath::Scalar) {
            // Without its lanes the worker still digests, one file at a time.
            const int lanes = kFilesInLanes / (count > 0 ? count : 1);
            worker->feed = new (std::nothrow) LaneFeed(path, lanes, &worker->read);
            if (worker->feed != nullptr && !worker->feed->Ready()) {
                delete worker->feed;
                worker->feed = nullptr;
            }
        }
        worker->thread =
            CreateThread(nullptr, kWorkerStack, WorkerThread::Main, worker, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
        if (worker->thread == nullptr) {
            delete worker;
            break;
        }
        // Under the lock: the workers already running look at each other (LeastLoaded).
        EnterCriticalSection(&lock);
        workers[made++] = worker;
        LeaveCriticalSection(&lock);
    }
    running = made;
    if (path != EnginePath::Scalar && made > 0) {
        here = new (std::nothrow) LaneFeed(path, kMaxLanes, nullptr);
        if (here != nullptr && !here->Ready()) {
            delete here;
            here = nullptr;
        }
        if (here != nullptr) hereBytes = made == 1 ? kLanesHereBytes : kLanesHereWithWorkersBytes;
    }
    // A batch and a job more on each worker, and the batch being filled: the descriptors the
    // jobs hold stay about workers x (batch + 1). Jobs yielded unopened hold none (OpenFrom).
    const std::uint64_t needed = static_cast<std::uint64_t>(made) * (kBatchFiles + 1) + kBatchFiles;
    window = needed < kSlots ? needed : kSlots;
}

FileWorkers::~FileWorkers() {
    Finish();
    GiveUpWorkers();
    DeleteCriticalSection(&lock);
    delete[] queue;
    delete[] workers;
    delete[] slots;
}

WalkJob& FileWorkers::Next() {
    while (running > 0 && submitted - filed >= window) {
        FileFinished();
        if (submitted - filed < window) break;
        if (here != nullptr && here->Busy()) {
            StepHere();
            continue;
        }
        AwaitFiled();
        Tally();
    }
    WalkJob& job = Slot(submitted);
    job.before.count = 0;
    job.before.overflowed = false;
    job.reports.count = 0;
    job.reports.overflowed = false;
    job.isFile = false;
    job.attributes = 0;
    job.sequence = submitted;
    job.walkedSize = 0;
    job.outcome = FileOutcome{};
    job.file = INVALID_HANDLE_VALUE;
    job.deferred = false;
    job.byPlace = false;
    job.place = 0;
    job.read.store(0, std::memory_order_relaxed);
    job.done.store(false, std::memory_order_relaxed);
    return job;
}

void FileWorkers::Submit() {
    WalkJob& job = Slot(submitted);
    if (running == 0) {
        // Every job before it is filed already: it is the next in walk order.
        filer.RunInPlace(job);
        ++submitted;
        ++filed;
        return;
    }
    if (job.isFile && !job.deferred && job.walkedSize < hereBytes) {
        // Batches hold consecutive jobs: the ones before this go out first.
        CloseBatch();
        if (here != nullptr && job.walkedSize >= kDigestHereBytes) {
            // Into the walk's own lanes; done once its last piece is.
            while (here->Room() == 0) StepHere();
            if (WalkJob* finished = here->Start(job)) {
                if (finished->outcome.kind == FileOutcome::Kind::Digested) readHere += finished->outcome.size;
                finished->done.store(true, std::memory_order_release);
            }
        } else {
            readHere += filer.DigestHere(job);
            job.done.store(true, std::memory_order_release);
        }
        ++submitted;
        batchFirst = submitted;
        FileFinished();
        return;
    }
    // A large file goes alone; the small ones before it make a batch of their own.
    if (job.walkedSize >= kBatchBytes && submitted > batchFirst) CloseBatch();
    ++submitted;
    batchBytes += job.walkedSize;
    const std::uint64_t files = submitted - batchFirst;
    bool close = batchBytes >= kBatchBytes || files >= kBatchFiles;
    // Names yielded unopened cost the walk next to nothing: their batches are always whole.
    if (!close && !job.deferred && (files >= kHurriedFiles || batchBytes >= kHurriedBytes)) {
        // A waiting worker takes what there is rather than wait for a whole batch.
        EnterCriticalSection(&lock);
        close = idle > 0 && queueHead == queueTail;
        LeaveCriticalSection(&lock);
    }
    if (close) CloseBatch();
    FileFinished();
}

void FileWorkers::CloseBatch() {
    if (submitted == batchFirst) return;
    EnterCriticalSection(&lock);
    queue[queueTail % kSlots] = Batch{batchFirst, static_cast<int>(submitted - batchFirst)};
    ++queueTail;
    LeaveCriticalSection(&lock);
    // Woken with the lock let go: a worker woken under it would only wait for it.
    WakeConditionVariable(&workToDo);
    batchFirst = submitted;
    batchBytes = 0;
}

void FileWorkers::Finish() {
    CloseBatch();
    while (filed < submitted) {
        FileFinished();
        if (filed == submitted) break;
        if (here != nullptr && here->Busy()) {
            StepHere();
            continue;
        }
        if (running > 0) AwaitFiled();
        Tally();
    }
    Tally();
}

void FileWorkers::AwaitFiled() {
    EnterCriticalSection(&lock);
    // With every worker ended, nothing is coming: FileFinished gives them up.
    if (!Slot(filed).done.load(std::memory_order_acquire) && !AllEnded()) {
        awaited = filed;
        SleepConditionVariableCS(&jobsDone, &lock, kTallyMilliseconds);
        awaited = kNothingAwaited;
    }
    LeaveCriticalSection(&lock);
}

bool FileWorkers::AwaitedDone() {
    return awaited != kNothingAwaited && Slot(awaited).done.load(std::memory_order_acquire);
}

void FileWorkers::WakeWalk(bool& pending) {
    if (pending) WakeConditionVariable(&jobsDone);
    pending = false;
}

void FileWorkers::WorkerEnded() {
    EnterCriticalSection(&lock);
    ended.fetch_add(1, std::memory_order_release);
    LeaveCriticalSection(&lock);
    WakeConditionVariable(&jobsDone);
}

bool FileWorkers::AllFiled() {
    FileFinished();
    return filed == submitted;
}

void FileWorkers::CountHere(std::uint64_t bytes) {
    ++filesFiled;
    readHere += bytes;
}

void FileWorkers::FileFinished() {
    while (filed < submitted) {
        WalkJob& job = Slot(filed);
        if (running > 0) {
            if (!job.done.load(std::memory_order_acquire)) {
                // Each worker stopped for a later job that failed, and this one was left in the
                // queue: the walk goes on one thread from here, as it would from those.
                if (!AllEnded()) break;
                GiveUpWorkers();
            } else if (NeedsRetry(job)) {
                // From this job on, one thread does what the workers could not.
                GiveUpWorkers();
            }
        }
        // With the workers gone, what they finished stands and the rest is done here.
        if (running > 0 || (job.done.load(std::memory_order_acquire) && !NeedsRetry(job))) {
            if (job.isFile && job.outcome.kind == FileOutcome::Kind::Digested) ++filesFiled;
            filer.File(job);
        } else {
            filer.RunInPlace(job);
        }
        ++filed;
    }
    if (running > 0) Tally();
}

bool FileWorkers::NeedsRetry(const WalkJob& job) {
    if (!job.isFile) return false;
    if (job.outcome.kind == FileOutcome::Kind::ShortOpened || job.reports.overflowed) return true;
    for (int i = 0; i < job.reports.count; ++i) {
        if (IsResourceShortage(job.reports.held[i].code)) return true;
    }
    return false;
}

void FileWorkers::StepHere() {
    if (WalkJob* finished = here->Step()) {
        if (finished->outcome.kind == FileOutcome::Kind::Digested) readHere += finished->outcome.size;
        finished->done.store(true, std::memory_order_release);
    }
}

void FileWorkers::GiveUpWorkers() {
    // What is still in the walk's own lanes is done again in place, like the workers' jobs.
    if (here != nullptr) {
        here->Drop();
        delete here;
        here = nullptr;
    }
    if (made == 0) return;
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
    running = 0;
    ended.store(0, std::memory_order_relaxed);
    // The files the workers opened for jobs they did not finish are let go, to be opened again in
    // place as each is filed: held until then, they are descriptors one thread would not hold,
    // and under a descriptor limit the jobs before them could not be opened.
    for (std::uint64_t i = filed; i < submitted; ++i) {
        WalkJob& job = Slot(i);
        if (job.done.load(std::memory_order_acquire) || job.file == INVALID_HANDLE_VALUE) continue;
        CloseHandle(job.file);
        job.file = INVALID_HANDLE_VALUE;
    }
    // What was handed out and not taken is done in place, in order, as it is filed.
    batchFirst = submitted;
    batchBytes = 0;
}

void FileWorkers::Tally() {
    if (progress == nullptr || running == 0) return;
    std::uint64_t read = readHere;
    const WalkJob* large = nullptr;
    std::uint64_t largeDone = 0;
    for (int i = 0; i < made; ++i) {
        read += workers[i]->read.load(std::memory_order_relaxed);
        const WalkJob* job = workers[i]->current.load(std::memory_order_acquire);
        // The large file read longest shows: the first in walk order of those being read.
        if (job != nullptr && job->walkedSize >= Progress::kLargeFile &&
            (large == nullptr || job->sequence < large->sequence)) {
            large = job;
            largeDone = job->read.load(std::memory_order_relaxed);
        }
    }
    progress->Tally(filesFiled, read, large == nullptr ? nullptr : large->name, largeDone,
                    large == nullptr ? 0 : large->walkedSize);
}

void FileWorkers::Work(WorkerThread& worker) {
    if (worker.feed != nullptr) {
        WorkInLanes(worker);
        return;
    }
    // The walk's thread is woken for the job it waits for with the lock let go, as in CloseBatch.
    bool wakeWalk = false;
    EnterCriticalSection(&lock);
    for (;;) {
        while (!abandoning && queueHead == queueTail) {
            WakeWalk(wakeWalk);
            ++idle;
            SleepConditionVariableCS(&workToDo, &lock, INFINITE);
            --idle;
        }
        if (abandoning || queueHead == queueTail) break;
        const Batch batch = queue[queueHead % kSlots];
        ++queueHead;
        LeaveCriticalSection(&lock);
        WakeWalk(wakeWalk);
        const std::uint32_t handedBack = OpenBatch(worker, batch);
        bool abandoned = false;
        for (int i = 0; i < batch.count && !abandoned; ++i) {
            if ((handedBack >> i & 1) != 0) continue;
            // A job that needs doing again stops this worker's batch: the walk falls back to one
            // thread from there on, and the rest of the batch is done there.
            abandoned = worker.Run(Slot(batch.first + static_cast<std::uint64_t>(i)));
        }
        EnterCriticalSection(&lock);
        wakeWalk = AwaitedDone();
        if (abandoned) break;
    }
    LeaveCriticalSection(&lock);
    WakeWalk(wakeWalk);
}

std::uint32_t FileWorkers::OpenBatch(WorkerThread& worker, const Batch& batch) {
    DWORD places[SearchOpener::kPrepared];
    int count = 0;
    for (int i = 0; i < batch.count && count < SearchOpener::kPrepared; ++i) {
        const WalkJob& job = Slot(batch.first + static_cast<std::uint64_t>(i));
        if (job.deferred) places[count++] = job.place;
    }
    if (count == 0) return 0;
    if (SearchOpener* opener = worker.Opener()) opener->Prepare(places, count);
    std::uint32_t handedBack = 0;
    for (int i = 0; i < batch.count; ++i) {
        WalkJob& job = Slot(batch.first + static_cast<std::uint64_t>(i));
        if (!job.deferred) continue;
        worker.OpenJob(job);
        // Large files spread over the workers as they would have if their sizes had been known
        // when the batch was made (8 x 64 MiB in one batch: one worker, not five).
        if (batch.count > 1 && made > 1 && job.isFile && job.file != INVALID_HANDLE_VALUE &&
            job.walkedSize >= kBatchBytes) {
            handedBack |= std::uint32_t{1} << i;
        }
    }
    // A batch of large files only: the first stays, for this worker would be idle otherwise.
    const std::uint32_t all = batch.count == 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << batch.count) - 1;
    if (handedBack == all) handedBack &= handedBack - 1;
    if (handedBack == 0) return 0;
    EnterCriticalSection(&lock);
    // At the head of the queue, first in walk order first: they are taken before any batch still
    // to be opened, so that the descriptors open stay about a batch's more than the workers'.
    for (int i = batch.count - 1; i >= 0; --i) {
        if ((handedBack >> i & 1) == 0) continue;
        --queueHead;
        queue[queueHead % kSlots] = Batch{batch.first + static_cast<std::uint64_t>(i), 1};
        if (worker.feed != nullptr) --worker.held;
    }
    WakeAllConditionVariable(&workToDo);
    LeaveCriticalSection(&lock);
    return handedBack;
}

bool FileWorkers::LeastLoaded(const WorkerThread& worker) const {
    for (int i = 0; i < made; ++i) {
        // A worker without lanes takes its batches one at a time: it is not counted.
        if (workers[i] != &worker && workers[i]->feed != nullptr && workers[i]->held < worker.held) {
            return false;
        }
    }
    return true;
}

void FileWorkers::WorkInLanes(WorkerThread& worker) {
    LaneFeed& feed = *worker.feed;
    // Batches taken, in order, and how far into the first the lanes are.
    Batch taken[kMaxLanes + 1];
    int takenCount = 0;
    int nextInFirst = 0;
    // The first batch's jobs are opened as its first is started; those handed back are passed.
    bool firstOpened = false;
    std::uint32_t firstHandedBack = 0;
    int jobsTaken = 0;  // of the batches taken, jobs not yet started
    // A job failed for want of memory or descriptors: the walk goes on one thread from it on, so
    // this worker starts nothing more and ends once its lanes are empty.
    bool stopping = false;
    // The walk's thread is woken for the job it waits for with the lock let go, as in CloseBatch.
    bool wakeWalk = false;
    EnterCriticalSection(&lock);
    for (;;) {
        while (!abandoning && !stopping && queueHead != queueTail && takenCount <= kMaxLanes &&
               jobsTaken < feed.Room() + 1 && LeastLoaded(worker)) {
            const Batch batch = queue[queueHead % kSlots];
            ++queueHead;
            taken[takenCount++] = batch;
            jobsTaken += batch.count;
            worker.held += batch.count;
        }
        if (abandoning) break;
        if (!feed.Busy() && (stopping || jobsTaken == 0)) {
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
        WalkJob* finished[kMaxLanes + 1];
        // Every free lane takes the next job, in walk order.
        // Jobs that end at once (not opened) take no lane: finished has room for each.
        while (!stopping && feed.Room() > 0 && jobsTaken > 0 && finishedCount <= kMaxLanes) {
            if (!firstOpened) {
                firstHandedBack = OpenBatch(worker, taken[0]);
                firstOpened = true;
            }
            const int at = nextInFirst;
            const bool handedBack = (firstHandedBack >> at & 1) != 0;
            WalkJob& job = Slot(taken[0].first + static_cast<std::uint64_t>(at));
            --jobsTaken;
            if (++nextInFirst == taken[0].count) {
                for (int i = 1; i < takenCount; ++i) taken[i - 1] = taken[i];
                --takenCount;
                nextInFirst = 0;
                firstOpened = false;
                firstHandedBack = 0;
            }
            if (handedBack) continue;
            worker.current.store(&job, std::memory_order_release);
            if (WalkJob* done = feed.Start(job)) finished[finishedCount++] = done;
        }
        if (finishedCount == 0) {
            if (WalkJob* done = feed.Step()) finished[finishedCount++] = done;
        }
        for (int i = 0; i < finishedCount; ++i) {
            if (NeedsRetry(*finished[i])) stopping = true;
            // No longer the one on hand before it is filed: its slot may then take a job that
            // a worker describes while the progress line would still read this one's size.
            WalkJob* onHand = finished[i];
            worker.current.compare_exchange_strong(onHand, nullptr, std::memory_order_acq_rel);
            finished[i]->done.store(true, std::memory_order_release);
        }
        EnterCriticalSection(&lock);
        worker.held -= finishedCount;
        wakeWalk = finishedCount > 0 && AwaitedDone();
    }
    LeaveCriticalSection(&lock);
    WakeWalk(wakeWalk);
    worker.current.store(nullptr, std::memory_order_release);
    // What is still in the lanes is done again on one thread.
    feed.Drop();
}
