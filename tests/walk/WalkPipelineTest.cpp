// The walk's pipeline on its own: jobs in memory, executors that only pretend to digest (on the
// calling thread, or on a few threads of their own in a shuffled order after shuffled delays), and
// a committer that records what it is told. What is expected comes from the test's own arithmetic:
// the walk order 0..n-1, and the limits and routes the policy sets.
#include "walk/WalkPipeline.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32.h"

namespace {

using Kind = FileJob::Kind;
using Stage = FileJob::Stage;

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = kKiB * kKiB;
constexpr std::uint64_t kEverything = ~std::uint64_t{0};
constexpr std::uint64_t kNever = ~std::uint64_t{0};
// Why a file planned to be left out is: any code but a shortage's.
constexpr DWORD kRefused = 13;

// xorshift32 with a fixed seed: the same jobs, orders and delays on every run.
class Dice {
public:
    explicit Dice(std::uint32_t seed) : x(seed * 2654435761u + 1u) {}
    std::uint32_t Next() {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    }
    std::uint32_t Below(std::uint32_t bound) { return Next() % bound; }

private:
    std::uint32_t x;
};

// What the executors make of a file: digested, left out, or left out for want of what others hold
// (a shortage, which the spare, alone, digests).
enum class Fate { Digest, LeftOut, Shortage };

struct PlannedJob {
    Kind kind;
    std::uint64_t size;
    Fate fate;
};

std::string NameOf(std::uint64_t sequence) { return "job-" + std::to_string(sequence); }
std::string DigestOf(const std::string& name) { return "digest of " + name; }

// A walk's entries: mostly files of every size (some of at least batchBytes, a few over 4 GiB),
// names yielded unopened, directories and bare reports; one file in ten left out.
std::vector<PlannedJob> Plan(std::uint64_t count, std::uint32_t seed, std::uint64_t batchBytes) {
    Dice dice(seed);
    std::vector<PlannedJob> plan;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint32_t roll = dice.Below(20);
        PlannedJob job{Kind::File, 0, dice.Below(10) == 0 ? Fate::LeftOut : Fate::Digest};
        if (roll == 0) {
            job = {Kind::Directory, 0, Fate::Digest};
        } else if (roll == 1) {
            job = {Kind::Reports, 0, Fate::Digest};
        } else if (roll < 6) {
            job.kind = Kind::Unopened;
        } else if (roll < 12) {
            job.size = dice.Below(16 * kKiB);
        } else if (roll < 18) {
            job.size = dice.Below(static_cast<std::uint32_t>(batchBytes));
        } else if (roll < 19) {
            job.size = batchBytes + dice.Below(static_cast<std::uint32_t>(batchBytes));
        } else {
            job.size = (std::uint64_t{1} << 32) + dice.Below(1000);
        }
        plan.push_back(job);
    }
    return plan;
}

// Set on the fake workers' own threads.
thread_local bool onFakeWorker = false;

struct CommitRecord {
    std::uint64_t sequence;
    std::string name;
    Stage stage;
    std::string digest;
    bool done;
    bool onWorker;
};

class RecordingCommitter final : public WalkCommitter {
public:
    bool Commit(FileJob& job) override {
        commits.push_back({job.sequence, job.entry.cFileName, job.stage, job.outcome.digestText, job.Done(),
                           onFakeWorker});
        return true;
    }
    std::uint64_t Count() const { return commits.size(); }

    std::vector<CommitRecord> commits;
};

// Every batch handed out, in the order the walk handed them: to which executor, and whether after
// it was given up.
struct Taken {
    int executor;
    JobBatch batch;
    bool afterGiveUp;
};
using TakeLog = std::vector<Taken>;

// What every fake executor records: the batches it took, in the order the walk handed all of them
// out (log), the most jobs in flight as it took one, and how each job ended here.
class FakeWork {
public:
    // finishes[sequence]: how often this executor finished the job; shortages[sequence]: whether
    // as a shortage.
    std::vector<int> finishes;
    std::vector<char> shortages;  // not bits: each written by the thread that finished its job
    std::vector<JobBatch> batches;
    std::uint64_t mostInFlight = 0;

protected:
    FakeWork(int id, JobRing& ring, const std::vector<PlannedJob>& plan, const RecordingCommitter& committer,
             TakeLog& log, bool spare)
        : finishes(plan.size()), shortages(plan.size()), ring(ring), plan(plan), committer(committer), log(log),
          id(id), spare(spare) {}

    // On the walk's thread.
    void Record(const JobBatch& batch, bool givenUp) {
        batches.push_back(batch);
        log.push_back({id, batch, givenUp});
        const std::uint64_t inFlight = batch.first + static_cast<std::uint64_t>(batch.count) - committer.Count();
        mostInFlight = std::max(mostInFlight, inFlight);
    }

    // The job's planned fate; on whichever thread finishes it. Nothing touches the job once done.
    void Do(FileJob& job) {
        const std::uint64_t sequence = job.sequence;
        const Fate fate = plan[sequence].fate;
        if (job.IsFile()) {
            if (fate == Fate::LeftOut || (fate == Fate::Shortage && !spare)) {
                job.stage = Stage::LeftOut;
                job.outcome.shortage = fate == Fate::Shortage;
                job.outcome.error = fate == Fate::Shortage ? ERROR_NOT_ENOUGH_MEMORY : kRefused;
            } else {
                std::snprintf(job.outcome.digestText, sizeof job.outcome.digestText, "%s",
                              DigestOf(job.entry.cFileName).c_str());
                job.outcome.size = job.WalkedSize();
                job.stage = Stage::Digested;
            }
        }
        ++finishes[sequence];
        shortages[sequence] = job.outcome.shortage ? 1 : 0;
        job.MarkDone();
    }

    JobRing& ring;

private:
    const std::vector<PlannedJob>& plan;
    const RecordingCommitter& committer;
    TakeLog& log;
    int id;
    bool spare;
};

// On the calling thread: every job at once as it is taken (eager), or one job each time the walk
// waits, as the walk's own stage does (lazy).
class InlineFake final : public Executor, public FakeWork {
public:
    InlineFake(int id, JobRing& ring, const std::vector<PlannedJob>& plan, const RecordingCommitter& committer,
               TakeLog& log, bool lazy, bool spare = false)
        : FakeWork(id, ring, plan, committer, log, spare), lazy(lazy) {}

    void Take(const JobBatch& batch) override {
        Record(batch, givenUp);
        if (givenUp) return;
        for (int i = 0; i < batch.count; ++i) queue.push_back(batch.first + static_cast<std::uint64_t>(i));
        if (!lazy) {
            while (!queue.empty()) DoNext();
        }
    }
    void Wait(const FileJob&) override {
        if (!queue.empty()) DoNext();
    }
    bool Busy() const override { return !queue.empty(); }
    void GiveUp() override {
        givenUp = true;
        queue.clear();
    }

private:
    void DoNext() {
        const std::uint64_t sequence = queue.front();
        queue.pop_front();
        Do(ring.At(sequence));
    }

    bool lazy;
    bool givenUp = false;
    std::deque<std::uint64_t> queue;
};

// Workers of its own, made with the platform's threads: each takes a batch, then finishes its jobs
// in a shuffled order, each after a shuffled delay. With endAfter, every worker ends once that
// many jobs are done in all, leaving what it holds not done.
class ThreadedFake final : public Executor, public FakeWork {
public:
    ThreadedFake(int id, JobRing& ring, const std::vector<PlannedJob>& plan, const RecordingCommitter& committer,
                 TakeLog& log, int threads, std::uint32_t seed,
                 std::uint64_t endAfter = kNever)
        : FakeWork(id, ring, plan, committer, log, false), endAfter(endAfter), spent(endAfter == 0) {
        InitializeCriticalSection(&lock);
        InitializeConditionVariable(&workToDo);
        InitializeConditionVariable(&jobsDone);
        InitializeConditionVariable(&nap);
        for (int i = 0; i < threads; ++i) {
            workers.push_back(std::make_unique<Worker>(this, seed + static_cast<std::uint32_t>(i)));
            workers.back()->thread = CreateThread(nullptr, 0, &ThreadedFake::Run, workers.back().get(), 0, nullptr);
            if (workers.back()->thread == nullptr) {
                ADD_FAILURE() << "no thread for fake worker " << i;
                workers.pop_back();
                break;
            }
        }
        made = static_cast<int>(workers.size());
    }
    ~ThreadedFake() override {
        GiveUp();
        DeleteCriticalSection(&lock);
    }
    ThreadedFake(const ThreadedFake&) = delete;
    ThreadedFake& operator=(const ThreadedFake&) = delete;

    void Take(const JobBatch& batch) override {
        EnterCriticalSection(&lock);
        Record(batch, givenUp);
        if (!givenUp) {
            queue.push_back(batch);
            taken += static_cast<std::uint64_t>(batch.count);
        }
        LeaveCriticalSection(&lock);
        WakeConditionVariable(&workToDo);
    }
    void Wait(const FileJob& job) override {
        EnterCriticalSection(&lock);
        if (!job.Done() && Alive()) SleepConditionVariableCS(&jobsDone, &lock, 50);
        LeaveCriticalSection(&lock);
    }
    bool Busy() const override {
        EnterCriticalSection(&lock);
        const bool busy = !givenUp && taken > done;
        LeaveCriticalSection(&lock);
        return busy;
    }
    bool Alive() const override { return ended.load(std::memory_order_acquire) < made; }
    bool Hungry() const override {
        EnterCriticalSection(&lock);
        const bool hungry = idle > 0 && queue.empty();
        LeaveCriticalSection(&lock);
        return hungry;
    }
    void GiveUp() override {
        EnterCriticalSection(&lock);
        stopping = true;
        LeaveCriticalSection(&lock);
        WakeAllConditionVariable(&workToDo);
        for (auto& worker : workers) {
            if (worker->thread == nullptr) continue;
            WaitForSingleObject(worker->thread, INFINITE);
            CloseHandle(worker->thread);
            worker->thread = nullptr;
        }
        EnterCriticalSection(&lock);
        givenUp = true;
        queue.clear();
        LeaveCriticalSection(&lock);
    }

    // Jobs its workers finished, once it is given up.
    std::uint64_t Done() const { return done; }

private:
    struct Worker {
        Worker(ThreadedFake* pool, std::uint32_t seed) : pool(pool), dice(seed) {}
        ThreadedFake* pool;
        Dice dice;
        HANDLE thread = nullptr;
    };

    static DWORD WINAPI Run(LPVOID parameter) {
        onFakeWorker = true;
        auto* worker = static_cast<Worker*>(parameter);
        worker->pool->Work(*worker);
        return 0;
    }

    // Mostly a short spin; now and then a millisecond's sleep, so that the other workers overtake.
    void Delay(Dice& dice) {
        const std::uint32_t roll = dice.Next();
        if (roll % 16 == 0) {
            EnterCriticalSection(&lock);
            SleepConditionVariableCS(&nap, &lock, 1);
            LeaveCriticalSection(&lock);
            return;
        }
        volatile std::uint32_t spin = 0;
        for (std::uint32_t i = 0; i < roll % 2048; ++i) spin = spin + i;
    }

    void Work(Worker& worker) {
        EnterCriticalSection(&lock);
        while (true) {
            while (!stopping && !spent && queue.empty()) {
                ++idle;
                SleepConditionVariableCS(&workToDo, &lock, INFINITE);
                --idle;
            }
            if (stopping || spent) break;
            const JobBatch batch = queue.front();
            queue.pop_front();
            LeaveCriticalSection(&lock);
            std::vector<int> order(static_cast<std::size_t>(batch.count));
            for (int i = 0; i < batch.count; ++i) order[static_cast<std::size_t>(i)] = i;
            for (int i = batch.count - 1; i > 0; --i) {
                std::swap(order[static_cast<std::size_t>(i)],
                          order[worker.dice.Below(static_cast<std::uint32_t>(i) + 1)]);
            }
            bool stop = false;
            for (const int i : order) {
                Delay(worker.dice);
                EnterCriticalSection(&lock);
                stop = stopping || spent;
                LeaveCriticalSection(&lock);
                if (stop) break;
                Do(ring.At(batch.first + static_cast<std::uint64_t>(i)));
                EnterCriticalSection(&lock);
                ++done;
                const bool spentNow = !spent && done >= endAfter;
                if (spentNow) spent = true;
                LeaveCriticalSection(&lock);
                WakeAllConditionVariable(&jobsDone);
                // The idle ones end too.
                if (spentNow) WakeAllConditionVariable(&workToDo);
            }
            EnterCriticalSection(&lock);
        }
        ended.fetch_add(1, std::memory_order_release);
        LeaveCriticalSection(&lock);
        WakeAllConditionVariable(&jobsDone);
    }

    std::vector<std::unique_ptr<Worker>> workers;
    int made = 0;
    const std::uint64_t endAfter;
    mutable CRITICAL_SECTION lock;
    CONDITION_VARIABLE workToDo;
    CONDITION_VARIABLE jobsDone;
    CONDITION_VARIABLE nap;  // never woken: a worker's sleep
    // Guarded by lock.
    std::deque<JobBatch> queue;
    std::uint64_t taken = 0;
    std::uint64_t done = 0;
    int idle = 0;
    bool stopping = false;
    bool spent;
    bool givenUp = false;
    std::atomic<int> ended{0};
};

enum : int { kHere = 1, kWorkers = 2, kSpare = 3 };

// One walk of plan through a pipeline: here on the walk's thread (lazy or eager), workers when
// threads > 0, and a lazy spare.
class PipelineRun {
public:
    PipelineRun(const std::vector<PlannedJob>& plan, int slots, const PipelinePolicy& policy, int threads,
                bool lazyHere, std::uint32_t seed, std::uint64_t workersEndAfter = kNever)
        : plan(plan), ring(slots), policy(policy), here(kHere, ring, plan, committer, log, lazyHere),
          spare(kSpare, ring, plan, committer, log, true, true) {
        if (threads > 0) {
            workers = std::make_unique<ThreadedFake>(kWorkers, ring, plan, committer, log, threads, seed,
                                                     workersEndAfter);
        }
        pipeline = std::make_unique<WalkPipeline>(ring, policy, here, workers.get(), spare, committer);
    }

    // Fills and submits every job; before Finish when finish is false.
    void Submit(bool finish = true) {
        const std::uint64_t window = std::min<std::uint64_t>(policy.window, static_cast<std::uint64_t>(ring.Size()));
        for (std::uint64_t i = 0; i < plan.size(); ++i) {
            FileJob& job = pipeline->Next();
            if (job.sequence != i) {
                ADD_FAILURE() << "Next gave job " << job.sequence << " for " << i;
                return;
            }
            job.kind = plan[i].kind;
            job.entry.nFileSizeHigh = static_cast<DWORD>(plan[i].size >> 32);
            job.entry.nFileSizeLow = static_cast<DWORD>(plan[i].size);
            std::snprintf(job.entry.cFileName, sizeof job.entry.cFileName, "%s", NameOf(i).c_str());
            pipeline->Submit();
            mostInFlight = std::max(mostInFlight, i + 1 - committer.Count());
            if (i + 1 - committer.Count() > window) {
                ADD_FAILURE() << "after job " << i << ", " << i + 1 - committer.Count() << " in flight, window "
                              << window;
                return;
            }
        }
        if (finish) Finish();
    }
    void Finish() {
        pipeline->Finish();
        // Every thread joined: what the fakes recorded may be read.
        if (workers != nullptr) workers->GiveUp();
    }

    const std::vector<PlannedJob>& plan;
    JobRing ring;
    PipelinePolicy policy;
    RecordingCommitter committer;
    TakeLog log;
    InlineFake here;
    InlineFake spare;
    std::unique_ptr<ThreadedFake> workers;
    std::unique_ptr<WalkPipeline> pipeline;
    std::uint64_t mostInFlight = 0;
};

// Whether a check failed since the mark was made: a check of each job stops at the first job
// of its case that fails, whatever earlier cases did.
class FailureMark {
public:
    FailureMark() : before(Failures()) {}
    bool Failed() const { return Failures() > before; }

private:
    static int Failures() {
        const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
        int failed = 0;
        for (int i = 0; i < result->total_part_count(); ++i) failed += result->GetTestPartResult(i).failed() ? 1 : 0;
        return failed;
    }

    int before;
};

// Every job committed once, in walk order, done, on the walk's thread, as its plan says: a
// shortage digested (by the spare).
void ExpectCommittedInOrder(const PipelineRun& run) {
    const FailureMark mark;
    const auto& commits = run.committer.commits;
    ASSERT_EQ(commits.size(), run.plan.size());
    for (std::uint64_t i = 0; i < commits.size(); ++i) {
        const CommitRecord& got = commits[i];
        const PlannedJob& planned = run.plan[i];
        EXPECT_EQ(got.sequence, i);
        EXPECT_EQ(got.name, NameOf(i)) << "commit " << i;
        EXPECT_TRUE(got.done) << "job " << i << " committed before it was done";
        EXPECT_FALSE(got.onWorker) << "job " << i;
        const bool file = planned.kind == Kind::File || planned.kind == Kind::Unopened;
        if (!file) {
            EXPECT_NE(got.stage, Stage::Digested) << "job " << i;
        } else if (planned.fate == Fate::LeftOut) {
            EXPECT_EQ(got.stage, Stage::LeftOut) << "job " << i;
        } else {
            EXPECT_EQ(got.stage, Stage::Digested) << "job " << i;
            EXPECT_EQ(got.digest, DigestOf(NameOf(i))) << "job " << i;
        }
        if (mark.Failed()) return;
    }
    EXPECT_TRUE(run.pipeline->Complete());
}

// The batches handed out before any fall-back: in walk order, each of consecutive jobs and none
// twice, at most batchFiles of them, closed once they hold batchBytes, a large file alone; files
// below hereBelow here, the rest with the workers (all here without them); never more jobs in
// flight than the window, cut to the ring.
void ExpectBatches(const PipelineRun& run, bool fellBack) {
    const FailureMark mark;
    const std::uint64_t n = run.plan.size();
    const PipelinePolicy& policy = run.policy;
    const std::uint64_t window = std::min<std::uint64_t>(policy.window, static_cast<std::uint64_t>(run.ring.Size()));
    std::vector<int> owner(n, 0);
    std::uint64_t end = 0;
    for (const auto& [id, batch, afterGiveUp] : run.log) {
        // What an executor took once given up is no batch of the walk's (ExpectFellBackAt).
        if (id == kSpare || afterGiveUp) continue;
        EXPECT_GE(batch.count, 1);
        EXPECT_LE(batch.count, policy.batchFiles) << "batch at " << batch.first;
        EXPECT_GE(batch.first, end) << "batch at " << batch.first << " out of walk order";
        end = batch.first + static_cast<std::uint64_t>(batch.count);
        ASSERT_LE(end, n);
        std::uint64_t bytes = 0;
        for (std::uint64_t j = batch.first; j < end; ++j) {
            const PlannedJob& planned = run.plan[j];
            EXPECT_EQ(owner[j], 0) << "job " << j << " handed out twice";
            owner[j] = id;
            if (j + 1 < end) bytes += planned.size;
            if (planned.kind == Kind::File && planned.size >= policy.batchBytes) {
                EXPECT_EQ(batch.count, 1) << "large job " << j << " not alone";
            }
        }
        EXPECT_LT(bytes, policy.batchBytes) << "batch at " << batch.first << " not closed at its bytes";
        if (mark.Failed()) return;
    }
    for (std::uint64_t j = 0; j < n; ++j) {
        const PlannedJob& planned = run.plan[j];
        if (planned.kind != Kind::File && planned.kind != Kind::Unopened) continue;
        if (fellBack && owner[j] == 0) continue;
        const int expected = run.workers == nullptr                                          ? kHere
                             : planned.kind == Kind::File && planned.size < policy.hereBelow ? kHere
                                                                                              : kWorkers;
        EXPECT_EQ(owner[j], expected) << "file " << j << " of " << planned.size << " bytes";
        if (mark.Failed()) return;
    }
    EXPECT_LE(run.here.mostInFlight, window);
    if (run.workers != nullptr) {
        EXPECT_LE(run.workers->mostInFlight, window);
    }
    EXPECT_LE(run.mostInFlight, window);
}

// Who finished each file: here and the workers before any fall-back, the spare after.
int FinishedFirst(const PipelineRun& run, std::uint64_t j) {
    return run.here.finishes[j] + (run.workers != nullptr ? run.workers->finishes[j] : 0);
}
bool FirstAsShortage(const PipelineRun& run, std::uint64_t j) {
    return (run.here.finishes[j] > 0 && run.here.shortages[j]) ||
           (run.workers != nullptr && run.workers->finishes[j] > 0 && run.workers->shortages[j]);
}

PipelinePolicy Policy(std::uint64_t window, std::uint64_t hereBelow, int batchFiles, std::uint64_t batchBytes) {
    return PipelinePolicy{window, hereBelow, batchFiles, batchBytes, 4, 64 * kKiB};
}

struct OrderCase {
    const char* what;
    std::uint64_t jobs;
    int slots;
    PipelinePolicy policy;
    int threads;  // 0: no workers
    bool lazyHere;
    std::uint32_t seed;
};

TEST(WalkPipelineTest, CommitsInWalkOrderUnderAnyCompletion) {
    const OrderCase cases[] = {
        {"one thread, done as taken", 700, 1024, Policy(96, kEverything, 32, kMiB), 0, false, 1},
        {"one thread, done as waited for", 700, 1024, Policy(96, kEverything, 8, kMiB), 0, true, 2},
        {"one thread, small bytes", 500, 1024, Policy(40, kEverything, 32, 64 * kKiB), 0, true, 3},
        {"workers beside here", 2000, 1024, Policy(131, 8 * kKiB, 32, kMiB), 3, false, 4},
        {"workers beside a lazy here", 2000, 1024, Policy(131, 64 * kKiB, 32, kMiB), 3, true, 5},
        {"workers open everything", 2000, 1024, Policy(1024, 0, 32, kMiB), 4, true, 6},
        {"tight window", 1000, 1024, Policy(5, 8 * kKiB, 2, kMiB), 2, true, 7},
        {"one job a batch", 1000, 1024, Policy(17, 8 * kKiB, 1, kMiB), 4, false, 8},
        {"batches of three, small bytes", 1500, 1024, Policy(64, 8 * kKiB, 3, 16 * kKiB), 3, true, 9},
        {"window of one", 300, 1024, Policy(1, 8 * kKiB, 32, kMiB), 2, true, 10},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.what);
        const FailureMark mark;
        const std::vector<PlannedJob> plan = Plan(c.jobs, c.seed, c.policy.batchBytes);
        PipelineRun run(plan, c.slots, c.policy, c.threads, c.lazyHere, c.seed);
        run.Submit();
        ExpectCommittedInOrder(run);
        ExpectBatches(run, false);
        EXPECT_FALSE(run.pipeline->FallenBack());
        for (std::uint64_t j = 0; j < plan.size(); ++j) {
            const bool file = plan[j].kind == Kind::File || plan[j].kind == Kind::Unopened;
            if (file) {
                EXPECT_EQ(FinishedFirst(run, j), 1) << "file " << j;
            }
            EXPECT_EQ(run.spare.finishes[j], 0) << "job " << j;
            if (mark.Failed()) break;
        }
    }
}

TEST(WalkPipelineTest, RingSmallerThanTheWindowCutsTheWindow) {
    const OrderCase cases[] = {
        {"one slot, one thread", 200, 1, Policy(64, kEverything, 32, kMiB), 0, true, 11},
        {"three slots, workers", 600, 3, Policy(64, 8 * kKiB, 32, kMiB), 2, true, 12},
        {"eight slots, workers open everything", 1000, 8, Policy(1024, 0, 32, kMiB), 3, false, 13},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<PlannedJob> plan = Plan(c.jobs, c.seed, c.policy.batchBytes);
        PipelineRun run(plan, c.slots, c.policy, c.threads, c.lazyHere, c.seed);
        ASSERT_TRUE(run.ring.Ready());
        run.Submit();
        ExpectCommittedInOrder(run);
        ExpectBatches(run, false);
        EXPECT_LE(run.mostInFlight, static_cast<std::uint64_t>(c.slots));
    }
}

TEST(WalkPipelineTest, LargeFilesGoAloneAndSmallOnesStayHere) {
    // Sizes chosen by hand around batchBytes (1 MiB) and hereBelow (8 KiB).
    const std::vector<PlannedJob> plan = {
        {Kind::File, 100, Fate::Digest},          {Kind::File, 8 * kKiB - 1, Fate::Digest},
        {Kind::File, 8 * kKiB, Fate::Digest},     {Kind::File, 512 * kKiB, Fate::Digest},
        {Kind::File, kMiB, Fate::Digest},         {Kind::File, 10 * kKiB, Fate::Digest},
        {Kind::Directory, 0, Fate::Digest},       {Kind::File, 5 * kMiB, Fate::Digest},
        {Kind::File, 600 * kKiB, Fate::Digest},   {Kind::File, 600 * kKiB, Fate::Digest},
        {Kind::Unopened, 0, Fate::Digest},        {Kind::Unopened, 0, Fate::Digest},
        {Kind::File, kMiB - 1, Fate::Digest},     {Kind::File, (std::uint64_t{5} << 32), Fate::Digest},
        {Kind::File, 0, Fate::LeftOut},           {Kind::Reports, 0, Fate::Digest},
    };
    PipelineRun run(plan, 1024, Policy(131, 8 * kKiB, 32, kMiB), 2, true, 14);
    run.Submit();
    ExpectCommittedInOrder(run);
    ExpectBatches(run, false);
    // The sizes at or above 1 MiB, each alone with the workers.
    for (const std::uint64_t large : {4u, 7u, 13u}) {
        bool alone = false;
        for (const JobBatch& batch : run.workers->batches) alone = alone || (batch.first == large && batch.count == 1);
        EXPECT_TRUE(alone) << "job " << large;
    }
    // Below 8 KiB: here.
    for (const std::uint64_t small : {0u, 1u, 14u}) EXPECT_EQ(run.here.finishes[small], 1) << "job " << small;
    for (const std::uint64_t other : {2u, 3u, 5u, 8u, 9u, 10u, 11u, 12u}) {
        EXPECT_EQ(run.workers->finishes[other], 1) << "job " << other;
    }
}

struct FallBackCase {
    const char* what;
    std::uint64_t jobs;
    PipelinePolicy policy;
    int threads;
    bool lazyHere;
    // Jobs made files that fail for want of memory, with their kind and size.
    std::vector<std::uint64_t> failing;
    Kind kind;
    std::uint64_t size;
    std::uint32_t seed;
};

// Once given up, an executor is handed nothing: every job from then on is the spare's.
void ExpectNothingTakenOnceGivenUp(const PipelineRun& run) {
    for (const auto& [id, batch, afterGiveUp] : run.log) {
        EXPECT_FALSE(afterGiveUp) << (id == kHere ? "here" : "the workers") << ", given up, took jobs " << batch.first
                                  << " to " << batch.first + static_cast<std::uint64_t>(batch.count) - 1 << " of "
                                  << run.plan.size();
    }
}

// From the first shortage in walk order on, the spare does every file the executors did not, or
// did as a shortage; what they finished before it, and after it, stands.
void ExpectFellBackAt(const PipelineRun& run, std::uint64_t first) {
    const FailureMark mark;
    EXPECT_TRUE(run.pipeline->FallenBack());
    ExpectNothingTakenOnceGivenUp(run);
    for (const JobBatch& batch : run.spare.batches) {
        EXPECT_EQ(batch.count, 1) << "the spare took " << batch.count << " at " << batch.first;
        EXPECT_GE(batch.first, first) << "the spare did a job before the one that failed";
    }
    for (std::uint64_t j = 0; j < run.plan.size(); ++j) {
        const PlannedJob& planned = run.plan[j];
        if (planned.kind != Kind::File && planned.kind != Kind::Unopened) continue;
        const int before = FinishedFirst(run, j);
        const int bySpare = run.spare.finishes[j];
        EXPECT_LE(before, 1) << "file " << j;
        if (j < first) {
            EXPECT_EQ(before, 1) << "file " << j;
            EXPECT_EQ(bySpare, 0) << "file " << j << ", done before the failure, done again";
        } else if (j == first) {
            EXPECT_TRUE(FirstAsShortage(run, j)) << "file " << j;
            EXPECT_EQ(bySpare, 1) << "file " << j << ", the failure, not done again";
        } else {
            const bool again = before == 0 || FirstAsShortage(run, j);
            EXPECT_EQ(bySpare, again ? 1 : 0) << "file " << j << " finished " << before << " time(s) before";
        }
        if (mark.Failed()) return;
    }
}

TEST(WalkPipelineTest, ShortageMidWalkFallsBackToTheSpare) {
    const FallBackCase cases[] = {
        {"one thread, a file here", 400, Policy(96, kEverything, 8, kMiB), 0, true, {137}, Kind::File, 5000, 21},
        {"one thread, the first job", 100, Policy(96, kEverything, 8, kMiB), 0, true, {0}, Kind::File, 5000, 22},
        {"one thread, the last job", 100, Policy(96, kEverything, 8, kMiB), 0, false, {99}, Kind::File, 5000, 23},
        {"workers, a file of theirs", 1500, Policy(131, 8 * kKiB, 32, kMiB), 3, false, {600}, Kind::File, 100 * kKiB,
         24},
        {"workers, a name they open", 1500, Policy(1024, 0, 32, kMiB), 3, true, {600}, Kind::Unopened, 0, 25},
        {"workers, a small file here", 1500, Policy(131, 8 * kKiB, 32, kMiB), 3, true, {600}, Kind::File, 100, 26},
        {"workers, several failing", 1500, Policy(131, 8 * kKiB, 4, kMiB), 3, true, {500, 501, 530, 900},
         Kind::File, 100 * kKiB, 27},
        {"workers, the first job", 800, Policy(131, 8 * kKiB, 32, kMiB), 2, false, {0}, Kind::Unopened, 0, 28},
    };
    for (const FallBackCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<PlannedJob> plan = Plan(c.jobs, c.seed, c.policy.batchBytes);
        for (const std::uint64_t j : c.failing) plan[j] = {c.kind, c.size, Fate::Shortage};
        PipelineRun run(plan, 1024, c.policy, c.threads, c.lazyHere, c.seed);
        run.Submit();
        ExpectCommittedInOrder(run);
        ExpectBatches(run, true);
        ExpectFellBackAt(run, c.failing.front());
        EXPECT_FALSE(run.pipeline->FallBack()) << "fell back twice";
    }
}

TEST(WalkPipelineTest, EveryWorkerEndedFallsBackToTheSpare) {
    // Columns: jobs, workers, jobs they finish in all before every one of them ends.
    const struct {
        std::uint64_t jobs;
        int threads;
        std::uint64_t endAfter;
        std::uint32_t seed;
    } cases[] = {
        {1200, 3, 300, 31},
        {600, 2, 1, 32},
        {300, 3, 0, 33},  // ended before any job
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.threads << " workers ending after " << c.endAfter << " jobs");
        // Everything with the workers, and a window they fill long before the last job, so that
        // the walk waits on them mid-walk.
        const PipelinePolicy policy = Policy(64, 0, 32, kMiB);
        const std::vector<PlannedJob> plan = Plan(c.jobs, c.seed, policy.batchBytes);
        PipelineRun run(plan, 1024, policy, c.threads, true, c.seed, c.endAfter);
        run.Submit();
        ExpectCommittedInOrder(run);
        ExpectBatches(run, true);
        EXPECT_TRUE(run.pipeline->FallenBack());
        ExpectNothingTakenOnceGivenUp(run);
        EXPECT_LE(run.workers->Done(), c.endAfter + static_cast<std::uint64_t>(c.threads));
        // Each file once: by the workers before they ended, else by the spare.
        const FailureMark files;
        for (std::uint64_t j = 0; j < plan.size(); ++j) {
            if (plan[j].kind != Kind::File && plan[j].kind != Kind::Unopened) continue;
            EXPECT_EQ(FinishedFirst(run, j) + run.spare.finishes[j], 1) << "file " << j;
            if (files.Failed()) break;
        }
    }
}

TEST(WalkPipelineTest, FinishCommitsEveryJob) {
    // Columns: what, the plan, workers, whether here waits to be waited for.
    const std::vector<PlannedJob> smallFiles(5, PlannedJob{Kind::File, 100, Fate::Digest});
    const std::vector<PlannedJob> names(10, PlannedJob{Kind::Unopened, 0, Fate::Digest});
    const struct {
        const char* what;
        const std::vector<PlannedJob>& plan;
        int threads;
        bool lazyHere;
    } cases[] = {
        {"files here, done only when waited for", smallFiles, 0, true},
        {"names in a batch still open", names, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PipelineRun run(c.plan, 1024, Policy(1024, 8 * kKiB, 32, kMiB), c.threads, c.lazyHere, 41);
        run.Submit(false);
        EXPECT_LT(run.committer.Count(), c.plan.size()) << "nothing left for Finish";
        run.Finish();
        ExpectCommittedInOrder(run);
        ExpectBatches(run, false);
    }
}

// A ring with no room for its jobs, the walk fallen back before its first job, as the walk does
// then: every job is done one at a time by the spare, and committed in order, never put in slots
// the ring does not have. In a child process, so that a walk into them ends only that process.
TEST(WalkPipelineDeathTest, RingWithoutRoomWalksOnTheSpare) {
    // AddressSanitizer's allocator ends the run on a request it cannot serve instead of failing it.
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "built with AddressSanitizer, whose allocator aborts on a request too large";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "built with AddressSanitizer, whose allocator aborts on a request too large";
#endif
#endif
    // More than the address space holds, yet a size the new expression can ask for (32 bits).
    constexpr auto kLargest = static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max());
    constexpr std::size_t kMostSlots = kLargest / sizeof(FileJob) - 1;
    const int slots = static_cast<int>(std::min<std::size_t>(std::numeric_limits<int>::max(), kMostSlots));
    if (JobRing(slots).Ready()) GTEST_SKIP() << "the system had room for " << slots << " jobs";
    const std::vector<PlannedJob> plan = {
        {Kind::File, 100, Fate::Digest}, {Kind::Directory, 0, Fate::Digest}, {Kind::Unopened, 0, Fate::LeftOut}};
    EXPECT_EXIT(
        {
            PipelineRun run(plan, slots, Policy(96, kEverything, 32, kMiB), 0, true, 51);
            run.pipeline->FallBack();
            run.Submit();
            bool whole = run.committer.Count() == plan.size();
            for (std::uint64_t i = 0; whole && i < plan.size(); ++i) {
                whole = run.committer.commits[i].sequence == i && run.committer.commits[i].name == NameOf(i);
            }
            whole = whole && run.spare.finishes[0] == 1 && run.spare.finishes[2] == 1;
            std::_Exit(whole ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
