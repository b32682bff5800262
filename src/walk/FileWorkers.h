// The walk on several threads: the search yields its entries in order on the walk's own thread;
// the work on each file (open, read, digest) goes to workers, each with its own reader and engine,
// handed out by bytes (a large file alone, small files together up to a batch); and every outcome
// is filed back on the walk's thread in walk order, in this one place, so that standard output,
// standard error and the status are byte for byte what one thread gives.
//
// When a worker's file fails for want of memory or descriptors, the workers are given up (and all
// they hold with them) and the walk goes on one file at a time on its own thread from that file on,
// as the one-thread walk would have done it.
#pragma once

#include <atomic>
#include <cstdint>

#include "digest/EnginePath.h"
#include "fileaccess/ReportLastError.h"
#include "platform/ViewSpan.h"
#include "platform/win32.h"
#include "walk/FileDigest.h"

class Progress;

// One entry the search yielded, on its way through the workers.
struct WalkJob {
    // What the search reported before it yielded this entry: written first.
    HeldReports before;
    // False for a job that carries only the search's reports (its last words, or those before a
    // directory).
    bool isFile = false;
    std::uint64_t sequence = 0;  // its place in the walk
    DWORD attributes = 0;  // the entry's, as the search yielded it
    FILETIME lastWrite{};
    std::uint64_t walkedSize = 0;  // as the search saw it: work is handed out by it
    char name[MAX_PATH] = {};
    char path[2 * MAX_PATH] = {};
    // Yielded unopened (FileFinder::DeferOpens): the entry is to be described and opened by its
    // place in the search, on the thread that digests it, before anything else is done with it;
    // the fields above but name and path say nothing until then. byPlace stays set once it is:
    // a file done again is opened by its place too, never by path.
    bool deferred = false;
    bool byPlace = false;
    DWORD place = 0;
    // Opened on the walk's thread as the search yielded it, or by its place where it is digested,
    // so that it is the file the search saw (a directory re-pointed since cannot give another's
    // contents); INVALID_HANDLE_VALUE when it could not be, outcome then telling why. The worker
    // takes it over.
    HANDLE file = INVALID_HANDLE_VALUE;
    // The worker's, once done is set.
    FileOutcome outcome;
    HeldReports reports;
    std::atomic<std::uint64_t> read{0};  // bytes of the file fed to the engine so far
    std::atomic<bool> done{false};

    // Takes what the search says of the entry: attributes, time, size, whether it is a file.
    void Describe(const WIN32_FIND_DATAA& entry) {
        attributes = entry.dwFileAttributes;
        lastWrite = entry.ftLastWriteTime;
        walkedSize = (std::uint64_t{entry.nFileSizeHigh} << 32) | entry.nFileSizeLow;
        isFile = (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    }
};

// What the walk does with a job on its own thread.
class JobFiler {
public:
    virtual ~JobFiler() = default;
    // Files what a worker made of job: its reports, its record.
    virtual void File(WalkJob& job) = 0;
    // Does job as the one-thread walk does it, reports and all.
    virtual void RunInPlace(WalkJob& job) = 0;
    // Does a worker's part of job on the walk's thread, its reports held in the job as a worker's
    // are: the bytes read, or 0.
    virtual std::uint64_t DigestHere(WalkJob& job) = 0;
};

class FileFinder;
class LaneFeed;
class WorkerThread;

class FileWorkers {
public:
    // Starts up to count workers (fewer when threads, readers or engines cannot be had; none means
    // every job runs in place), each digesting with path's engine: with lanes, several files at
    // once (walk/LaneFeed.h). Outcomes go to filer; progress, when not null, is told the bytes
    // every worker has read.
    FileWorkers(int count, JobFiler& filer, Progress* progress, EnginePath path = EnginePath::Scalar);
    // Finish, then the workers are gone.
    ~FileWorkers();
    FileWorkers(const FileWorkers&) = delete;
    FileWorkers& operator=(const FileWorkers&) = delete;

    // Workers running.
    int Running() const { return running; }
    // The jobs yielded unopened from finder's search (WalkJob::deferred) are opened by the
    // workers, each with a batch of its own (fileaccess/SearchOpener.h). Before the first is
    // submitted.
    void OpenFrom(const FileFinder& finder) {
        search = &finder;
        window = kSlots;
    }
    // Gives the workers up, with all they hold, once every job is filed (AllFiled): from then on
    // every job is done in place, one by one.
    void GiveUp() { GiveUpWorkers(); }

    // The job to fill next, in walk order; files finished jobs while it waits for room.
    WalkJob& Next();
    // The job Next gave is filled: it goes to the workers (or runs in place once they are gone).
    void Submit();
    // Hands out what is left, waits for it and files every job to the last.
    void Finish();
    // Files what is finished; true when every job submitted is filed, so that the entry yielded
    // next is the next in walk order on the walk's own thread.
    bool AllFiled();
    // A file of bytes digested on the walk's thread outside any job, for the progress line.
    void CountHere(std::uint64_t bytes);

    // Jobs the walk keeps in flight at most: bounds memory at about a megabyte. Fewer with few
    // workers: each job holds a descriptor until its worker is done with it.
    static constexpr int kSlots = 1024;
    // A batch: at most this many files, and closed once it holds this many bytes; a file of at
    // least that many bytes goes alone.
    static constexpr int kBatchFiles = 32;
    static constexpr std::uint64_t kBatchBytes = std::uint64_t{1} << 20;
    static_assert(kBatchFiles <= 32, "a batch's jobs handed back are a 32-bit mask");
    // A file smaller than this is digested on the walk's thread as it is yielded, with the
    // one-message engine even beside lanes of its own: its bytes were read with the search's own
    // batch and are there now, and neither a hand-out nor a lane pays for a digest of a block or
    // few (bench/README.md).
    static constexpr std::uint64_t kDigestHereBytes = 1024;
    // With lanes of its own and one worker (one core), the walk keeps files up to this size: a
    // worker on the same core would add only the hand-off (10,000 files of 100 to 4,000 bytes:
    // 1.20 x the one-thread walk kept here, 0.85 x handed out).
    static constexpr std::uint64_t kLanesHereBytes = std::uint64_t{64} << 10;
    // With lanes of its own and several workers, files up to this size: in lanes a digest of a
    // few blocks costs less than handing the file out (bench/README.md, "Small files in lanes").
    static constexpr std::uint64_t kLanesHereWithWorkersBytes = std::uint64_t{8} << 10;
    // While a worker waits, a batch goes out once it holds this many files or bytes.
    static constexpr int kHurriedFiles = 4;
    static constexpr std::uint64_t kHurriedBytes = std::uint64_t{64} << 10;
    // Files in the lanes of all workers together, each holding a view (platform/ViewSpan.h has
    // how many views there may be), with room left for the workers' own readers.
    static constexpr int kFilesInLanes = kViewsAtOnce * 3 / 4;

private:
    friend class WorkerThread;

    struct Batch {
        std::uint64_t first;  // sequence number of its first job
        int count;
    };

    WalkJob& Slot(std::uint64_t sequence) { return slots != nullptr ? slots[sequence % kSlots] : solo; }
    // Ends the open batch and hands it out.
    void CloseBatch();
    // Files every finished job in order; falls back to one thread when one needs it. On the
    // walk's thread.
    void FileFinished();
    // True when what a worker made of job must be done again on one thread: it failed for want of
    // memory or descriptors, which the workers themselves may have used up.
    static bool NeedsRetry(const WalkJob& job);
    // Stops every worker after the job it is on, and gives them up.
    void GiveUpWorkers();
    // Moves the walk's own lanes on by one piece; a file finished there is done.
    void StepHere();
    // Tells the progress line what every worker has read.
    void Tally();
    // Waits a while for the next job in walk order to be done. On the walk's thread.
    void AwaitFiled();
    // Whether the job the walk's thread waits for is done, so that it is to be woken. Under lock.
    bool AwaitedDone();
    // Wakes the walk's thread when pending (from AwaitedDone) says so, and clears it.
    void WakeWalk(bool& pending);
    // A worker's loop is over: counted, and the walk's thread woken to see whether any is left.
    void WorkerEnded();
    // True when every worker has ended its loop, so that a job not done by now never will be: one
    // handed back to the queue, say, when each worker stopped for a job of its own that failed.
    bool AllEnded() const { return ended.load(std::memory_order_acquire) == made; }
    // A worker's loop: takes batches until told to stop.
    void Work(WorkerThread& worker);
    // The same with lanes: takes batches while its lanes have room, and no other worker holds
    // fewer jobs, so that files spread over the workers.
    void WorkInLanes(WorkerThread& worker);
    // True when no other worker holds fewer jobs than worker. Under lock.
    bool LeastLoaded(const WorkerThread& worker) const;
    // Opens the jobs of batch yielded unopened, together, on worker's thread. A large file among
    // several goes back to the queue alone, opened, for whichever worker is free: its bit in the
    // mask returned is set, and worker holds it no more.
    std::uint32_t OpenBatch(WorkerThread& worker, const Batch& batch);

    JobFiler& filer;
    Progress* progress;
    const FileFinder* search = nullptr;
    WalkJob* slots;
    WalkJob solo;                 // the one job when there was no room for slots
    WorkerThread** workers;
    int running = 0;
    int made = 0;
    std::uint64_t window = kSlots;  // jobs in flight at most
    std::uint64_t submitted = 0;  // jobs submitted, by sequence
    std::uint64_t filed = 0;      // jobs filed
    std::uint64_t batchFirst = 0; // the open batch: [batchFirst, submitted)
    std::uint64_t batchBytes = 0;
    std::uint64_t filesFiled = 0; // of them, files digested
    std::uint64_t readHere = 0;   // bytes digested on the walk's thread
    // The walk's own lanes for the files it digests as they are yielded; null without lanes.
    LaneFeed* here = nullptr;
    std::uint64_t hereBytes = kDigestHereBytes;  // files smaller than this are digested here
    // Guarded by lock.
    CRITICAL_SECTION lock;
    CONDITION_VARIABLE workToDo;
    CONDITION_VARIABLE jobsDone;
    Batch* queue;                 // batches handed out, not yet taken: a ring of kSlots
    std::uint64_t queueHead = 0;
    std::uint64_t queueTail = 0;
    bool abandoning = false;      // stop after the job on hand, the queue left as it is
    int idle = 0;                 // workers waiting for a batch
    std::atomic<int> ended{0};    // workers whose loop is over; set under lock
    static constexpr std::uint64_t kNothingAwaited = ~std::uint64_t{0};
    std::uint64_t awaited = kNothingAwaited;  // the job the walk's thread waits for
    int errnoAtStart;
};
