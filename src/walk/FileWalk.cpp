#include "walk/FileWalk.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "collections/FileList.h"
#include "digest/Ripemd160.h"
#include "fileaccess/FileFinder.h"
#include "fileaccess/MappedFile.h"
#include "fileaccess/ReportLastError.h"
#include "platform/DeviceHint.h"
#include "platform/FaultSeam.h"
#include "platform/ResourceShortage.h"
#include "platform/StandardOutput.h"
#include "walk/Digester.h"
#include "walk/InlineExecutor.h"
#include "walk/JobCommitter.h"
#include "walk/JobOpener.h"
#include "walk/Progress.h"
#include "walk/ReadGate.h"
#include "walk/ReadStage.h"
#include "walk/WalkPipeline.h"
#include "walk/WalkPolicy.h"
#include "walk/WorkMeter.h"
#include "walk/WorkerCount.h"
#include "walk/WorkerPool.h"

FileList* fileList = nullptr;
MappedFile* mappedFile = nullptr;
Ripemd160* ripemd160 = nullptr;

namespace {

// The program that says so when VORSUM_ENGINE is refused ("vorcheck: "); none for vorsum, whose
// reports carry only the system's words and its own.
void ReportEngine() {
    if (const char* program = ReportingProgram()) std::fprintf(stderr, "%s: ", program);
}

// Chooses path; false after saying on standard error why VORSUM_ENGINE cannot be followed.
bool ChooseEngine(EnginePath& path) {
    const char* forced = std::getenv("VORSUM_ENGINE");
    const EngineChoice choice = ChooseEnginePath(forced, path);
    if (choice == EngineChoice::Chosen) return true;
    FlushBeforeStandardError();
    ReportEngine();
    WriteEngineRefusal(choice, forced, stderr);
    return false;
}

// A working object from the heap, or null; the fault-injection build can refuse it.
template <typename T, typename... Arguments>
T* Create(Arguments... arguments) {
    if (FaultInjected(FaultPoint::Allocation)) return nullptr;
    return new (std::nothrow) T(arguments...);
}

// The progress line's figures. With the one-message engine on the walk's thread alone, told file
// by file as the digest goes; else from every stage's meter as they stand: files committed, bytes
// fed, and the large file read longest.
class WalkProgress final : public WalkTick {
public:
    WalkProgress(Progress& line, WorkMeter& here) : line(line), here(here) {}
    void Watch(const JobCommitter* committed, const WorkerPool* workers, bool oneByOne) {
        committer = committed;
        pool = workers;
        sequential = oneByOne;
    }

    void Started(const FileJob& job) override {
        if (sequential) line.FileStarted(job.entry.cFileName, job.outcome.size);
        else if (job.outcome.size >= Progress::kLargeFile) Tick();
    }
    void Fed(const FileJob& job) override {
        if (sequential) line.FileAdvanced(job.read.load(std::memory_order_relaxed));
        else if (job.outcome.size >= Progress::kLargeFile) Tick();
    }
    void Committed(const FileJob& job) override {
        if (!sequential) return;
        if (job.stage == FileJob::Stage::Digested) line.FileFinished(job.outcome.size);
        else line.FileLeftOut();
    }
    void Tick() override {
        if (sequential || !line.Active() || committer == nullptr) return;
        std::uint64_t read = here.read.load(std::memory_order_relaxed);
        const FileJob* large = here.current.load(std::memory_order_relaxed);
        // Sizes as the search or the open described them: the size a file read again takes is
        // the reading thread's alone while it is read.
        if (large != nullptr && large->WalkedSize() < Progress::kLargeFile) large = nullptr;
        if (pool != nullptr) {
            read += pool->Read();
            const FileJob* theirs = pool->Largest(Progress::kLargeFile);
            if (theirs != nullptr && (large == nullptr || theirs->sequence < large->sequence)) large = theirs;
        }
        if (large == nullptr) {
            line.Tally(committer->Files(), read, nullptr, 0, 0);
            return;
        }
        line.Tally(committer->Files(), read, large->entry.cFileName, large->read.load(std::memory_order_relaxed),
                   large->WalkedSize());
    }

private:
    Progress& line;
    WorkMeter& here;
    const JobCommitter* committer = nullptr;
    const WorkerPool* pool = nullptr;
    bool sequential = false;
};

// What the walk's own thread reads with: lanes of the path's engine, or the one-message engine
// with the process-wide reader; opening by place several at once (batch) or one by one.
ReadStage* MakeStage(const FileFinder& finder, bool batch, Digester* digester, int lanes, WorkMeter& meter,
                     ReadGate& gate) {
    if (digester == nullptr) return nullptr;
    auto* stage = new (std::nothrow) ReadStage(finder, batch, *digester, lanes, mappedFile, meter, gate);
    if (stage != nullptr && !stage->Ready()) {
        delete stage;
        stage = nullptr;
    }
    return stage;
}

}  // namespace

FileWalk::~FileWalk() { End(); }

WalkStatus FileWalk::MakeListAndFinder() {
    fileList = Create<FileList>(kFileListInitialCapacity, kFileListGrowBy, true, true);
    if (fileList == nullptr) return kWalkNoFileList;
    finder = Create<FileFinder>();
    if (finder == nullptr) return kWalkNoFileFinder;
    return kWalkReady;
}

WalkStatus FileWalk::TakePattern(const char* pattern) {
    finder->SetPattern(pattern);
    mappedFile = Create<MappedFile>();
    if (mappedFile == nullptr) return kWalkNoMappedFile;
    ripemd160 = Create<Ripemd160>();
    if (ripemd160 == nullptr) return kWalkNoRipemd160;
    if (!ChooseEngine(enginePath)) return kWalkEngineRefused;
    return kWalkReady;
}

WalkStatus FileWalk::SetUp(const char* pattern) {
    const WalkStatus made = MakeListAndFinder();
    return made == kWalkReady ? TakePattern(pattern) : made;
}

bool FileWalk::Walk(const char* program) { return WalkAll(program, nullptr); }

bool FileWalk::Walk(const char* program, WalkObserver& observer) { return WalkAll(program, &observer); }

bool FileWalk::TopRefused(char* name, DWORD& error) const {
    return finder != nullptr && finder->TopRefused(name, error);
}

DWORD FileWalk::FirstSearchError() const { return finder == nullptr ? 0 : finder->FirstSearchError(); }

bool FileWalk::WalkAll(const char* program, WalkObserver* observer) {
    // On a terminal, for as long as the walk; gone before whatever the caller writes next.
    Progress line(program);
    WorkMeter hereMeter;
    WalkProgress progress(line, hereMeter);
    hereMeter.TickTo(&progress);
    JobCommitter committer(*fileList, observer, &progress, finder->Tree() ? finder : nullptr);
    // The executors, chosen once: workers when there are to be more than one thread, and the
    // walk's own stage beside them (all of the work when there are none, some small files when
    // there are); the spare, one file at a time, for a walk that falls back.
    const int count = WorkerCount();
    const int slots = finder->Tree() ? walkpolicy::kTreeSlots : walkpolicy::kSlots;
    JobRing ring(slots);
    // The places for reading the search's device, first guessed from what the system says of it.
    char directory[2 * MAX_PATH];
    finder->PathOf("", directory);
    ReadGate gate(GetDirectoryDeviceHint(directory).seek, ReaderCount(), FileCacheCanBeTold());
    // Declared before the executors that use them, so they outlive them. The spare first, before
    // the workers take what memory there is: it is what a walk short of memory falls back to.
    const std::unique_ptr<Digester> spareDigester(Digester::Create(EnginePath::Scalar, 1, *ripemd160));
    InlineExecutor spare(ring, MakeStage(*finder, false, spareDigester.get(), 1, hereMeter, gate), hereMeter);
    const std::unique_ptr<Digester> hereDigester(Digester::Create(enginePath, kMaxLanes, *ripemd160));
    std::unique_ptr<WorkerPool> pool(count > 1 && ring.Ready() ? new (std::nothrow) WorkerPool(ring, *finder, count, enginePath, gate)
                                                               : nullptr);
    if (pool != nullptr && pool->Running() == 0) pool.reset();
    const int workers = pool != nullptr ? pool->Running() : 0;
    progress.Watch(&committer, pool.get(), pool == nullptr && hereDigester != nullptr && hereDigester->InPlace());
    // With workers enough, they open and read every file but the first: the walk's thread then
    // keeps no stage of its own (its readers and windows are address space the workers use).
    const bool workersOpen = workers >= walkpolicy::kWorkersToOpen;
    InlineExecutor here(ring, workersOpen ? nullptr : MakeStage(*finder, true, hereDigester.get(), kMaxLanes, hereMeter, gate),
                        hereMeter);
    const PipelinePolicy policy{walkpolicy::Window(workers, workersOpen, kMaxLanes, slots),
                                walkpolicy::HereBelow(workers, workersOpen),
                                walkpolicy::kBatchFiles,
                                walkpolicy::kBatchBytes,
                                walkpolicy::kHurriedFiles,
                                walkpolicy::kHurriedBytes};
    WalkPipeline pipeline(ring, policy, here, pool.get(), spare, committer);
    // Without room for the jobs, every one is done one by one, as the spare does it.
    if (!ring.Ready()) pipeline.FallBack();

    JobOpener yieldOpener(*finder, false);
    HeldReports searchReports;
    // The search's next entry, its reports held to be written in walk order.
    const auto search = [&] {
        HeldReportsScope hold(searchReports);
        return finder->Next();
    };
    // A tree's searches close as their last files are committed: when too many are held, the
    // walk waits for the oldest files.
    const int searchesHeld = walkpolicy::OpenSearches(OpenFilesAllowed());
    for (bool firstCall = true;; firstCall = false) {
        while (finder->OpenSearches() > searchesHeld && pipeline.CommitNext()) {
        }
        bool found = search();
        // A directory of a tree that could not be gone into for want of what the executors may
        // hold: they are given up, as for a file, and it is gone into again on one thread.
        if (found && finder->Unread() && IsResourceShortage(finder->UnreadError()) && !pipeline.FallenBack() &&
            finder->RetryUnread()) {
            pipeline.FallBack();
            found = search();
        }
        if (firstCall && !found && finder->ShortOfResources() && pipeline.FallBack()) {
            // What the executors hold may be what the search's first call lacked: they are
            // given up and the search made again, its report with it, as on one thread.
            searchReports = HeldReports{};
            finder->Restart();
            found = search();
        }
        if (finder->Tree()) line.Directories(finder->DirectoriesWalked());
        const WIN32_FIND_DATAA& entry = finder->Entry();
        const bool unread = found && finder->Unread();
        const bool unopened = found && !unread && finder->Unopened();
        // A tree's search flags its directories even when it yields names alone.
        const bool directory = found && !unread && (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // A directory is the observer's to hear of, in its place; else only the reports before
        // it make a job.
        if ((found && (!directory || observer != nullptr)) || searchReports.Any()) {
            FileJob& job = pipeline.Next();
            job.before = searchReports;
            searchReports = HeldReports{};
            if (found) {
                job.entry = entry;
                job.kind = unread      ? FileJob::Kind::Unread
                           : directory ? FileJob::Kind::Directory
                           : unopened  ? FileJob::Kind::Unopened
                                       : FileJob::Kind::File;
                job.place = finder->Place();
                job.directory = finder->HoldDirectory();
                if (unread) job.unread = finder->UnreadError();
                // A file the search described is opened as it is yielded, while the search still
                // holds it: the file it saw, even where the search keeps no names (no memory).
                if (job.kind == FileJob::Kind::File && !pipeline.FallenBack()) yieldOpener.Open(job);
            }
            pipeline.Submit();
        }
        if (!found) break;
        // Once the first entry is out, the search yields names alone where the workers open them
        // by their place, or where the walk's own thread does all the work.
        if (firstCall && (workersOpen || workers == 0)) finder->DeferOpens();
    }
    pipeline.Finish();
    unread = committer.Unread();
    const bool complete = pipeline.Complete();
    pool.reset();
    line.End();
    // Reported by the finder as the walk ended.
    return complete && !finder->ShortOfResources();
}

void FileWalk::End() {
    delete ripemd160;
    ripemd160 = nullptr;
    delete mappedFile;
    mappedFile = nullptr;
    if (finder != nullptr) finder->Close();
    delete finder;
    finder = nullptr;
}

void ReleaseFileList() {
    delete fileList;
    fileList = nullptr;
}
