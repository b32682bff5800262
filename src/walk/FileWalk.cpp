#include "walk/FileWalk.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "collections/FileList.h"
#include "collections/FileRecord.h"
#include "collections/Heap.h"
#include "digest/EnginePath.h"
#include "digest/Ripemd160.h"
#include "fileaccess/FileFinder.h"
#include "fileaccess/MappedFile.h"
#include "fileaccess/ReportLastError.h"
#include "fileaccess/SearchOpener.h"
#include "platform/FaultSeam.h"
#include "platform/FileSize.h"
#include "platform/SearchOpen.h"
#include "platform/StandardOutput.h"
#include "walk/FileDigest.h"
#include "walk/FileWorkers.h"
#include "walk/Progress.h"
#include "walk/WorkerCount.h"

FileList* fileList = nullptr;
MappedFile* mappedFile = nullptr;
Ripemd160* ripemd160 = nullptr;

// The record keeps the engine's text as it is written.
static_assert(sizeof FileRecord{}.digestText == kDigestTextSize);

namespace {

// The line HashFile tells of each file; null outside a walk.
Progress* progress = nullptr;

// The engine's path for this run, chosen once as the walk is set up.
EnginePath enginePath = EnginePath::Scalar;

// Chooses enginePath; false after saying on standard error why VORSUM_ENGINE cannot be followed.
// The program that says so when VORSUM_ENGINE is refused ("vorcheck: "); none for vorsum, whose
// reports carry only the system's words and its own.
void ReportEngine() {
    if (const char* program = ReportingProgram()) std::fprintf(stderr, "%s: ", program);
}

bool ChooseEngine() {
    const char* forced = std::getenv("VORSUM_ENGINE");
    const EngineChoice choice = ChooseEnginePath(forced, enginePath);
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

// Told of every entry the walk leaves out, when a caller observes the walk; null otherwise.
WalkObserver* observer = nullptr;

// Tells the observer, if there is one, that entry was left out for error (0: a directory). False
// when the observer could not keep it: the walk is then not whole.
bool TellLeftOut(const WIN32_FIND_DATAA& entry, DWORD error) {
    return observer == nullptr || observer->LeftOut(entry, error);
}

// A record from the heap, given back when the hold ends unless the list took it over: the record
// has one owner at a time and one way back to the heap.
class RecordHold {
public:
    RecordHold() : record(static_cast<FileRecord*>(HeapAllocate(sizeof(FileRecord)))) {}
    ~RecordHold() { HeapRelease(record); }
    RecordHold(const RecordHold&) = delete;
    RecordHold& operator=(const RecordHold&) = delete;

    // Null when there was no memory for it.
    FileRecord* Record() const { return record; }
    // Files the record in list; true when the list keeps it, and owns it from then on.
    bool GiveTo(FileList& list) {
        if (list.Add(record) < 0) return false;
        record = nullptr;
        return true;
    }

private:
    FileRecord* record;
};

// The entry a job was made from, as the search yielded it, for the observer.
WIN32_FIND_DATAA EntryOf(const WalkJob& job) {
    WIN32_FIND_DATAA entry{};
    entry.dwFileAttributes = job.attributes;
    entry.ftLastWriteTime = job.lastWrite;
    entry.nFileSizeHigh = static_cast<DWORD>(job.walkedSize >> 32);
    entry.nFileSizeLow = static_cast<DWORD>(job.walkedSize);
    std::memcpy(entry.cFileName, job.name, sizeof entry.cFileName);
    return entry;
}

// Fills record from outcome and files it in the list, or tells the observer that entry was left
// out; the progress line hears of it when the walk is on this thread (one is null otherwise).
// False when it was left out for want of memory, address space or descriptors (reported here, by
// the layer that saw it, or by the observer); true otherwise.
bool Keep(RecordHold& hold, const WIN32_FIND_DATAA& entry, const FileOutcome& outcome, Progress* one) {
    FileRecord* record = hold.Record();
    record->size = outcome.size;
    if (outcome.kind != FileOutcome::Kind::Digested) {
        if (one != nullptr) one->FileLeftOut();
        return TellLeftOut(entry, outcome.error) && outcome.kind != FileOutcome::Kind::ShortOpened;
    }
    std::memcpy(record->digestText, outcome.digestText, sizeof record->digestText);
    if (one != nullptr) one->FileFinished(record->size);
    if (hold.GiveTo(*fileList)) return true;
    // Refused: a record of that very name is held already, or the list could not grow.
    if (!fileList->OutOfRoom()) return true;
    ReportNoMemory();
    return false;
}

// A record for entry, or null after reporting that there is no memory.
FileRecord* StartRecord(RecordHold& hold, const WIN32_FIND_DATAA& entry) {
    FileRecord* record = hold.Record();
    if (record == nullptr) {
        ReportNoMemory();
        return nullptr;
    }
    record->lastWrite = entry.ftLastWriteTime;
    std::memcpy(record->name, entry.cFileName, sizeof record->name);
    return record;
}

// Maps and digests the entry (opened by path, the pattern's directory joined to its name; or
// opened already, file) on this thread and files one record in the list, or nothing when it cannot
// be opened, mapped or kept (told to the observer, when there is one). False when it was left out
// for want of memory, address space or descriptors (reported by whichever layer saw it, or by the
// observer); true otherwise.
bool HashFile(const WIN32_FIND_DATAA& entry, const char* path, HANDLE file = INVALID_HANDLE_VALUE) {
    RecordHold hold;
    FileRecord* record = StartRecord(hold, entry);
    if (record == nullptr) {
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        return false;
    }
    FileDigest digest(*mappedFile, *ripemd160);
    const FileOutcome outcome =
        file != INVALID_HANDLE_VALUE ? digest.Run(record->name, file, *progress) : digest.Run(record->name, path, *progress);
    return Keep(hold, entry, outcome, progress);
}

// The walk's side of the workers: what they made of each entry, filed in walk order.
class WalkFiler final : public JobFiler {
public:
    explicit WalkFiler(const FileFinder& finder) : finder(finder) {}
    ~WalkFiler() override { delete opener; }
    WalkFiler(const WalkFiler&) = delete;
    WalkFiler& operator=(const WalkFiler&) = delete;

    void File(WalkJob& job) override {
        const WIN32_FIND_DATAA entry = EntryOf(job);
        if (!StartJob(job, entry)) return;
        RecordHold hold;
        if (StartRecord(hold, entry) == nullptr) {
            complete = false;
            return;
        }
        // An observer reports a file's failures itself, from the outcome's code.
        if (observer == nullptr) ReplayReports(job.reports);
        complete = Keep(hold, entry, job.outcome, nullptr) && complete;
    }

    void RunInPlace(WalkJob& job) override {
        // Opened already, and no worker took it: done here with that handle. Else, as the
        // one-thread walk does it, by its place or by path: the open that failed on another's
        // account is tried again, its reports with it.
        const HANDLE file = job.file;
        job.file = INVALID_HANDLE_VALUE;
        if (file == INVALID_HANDLE_VALUE && job.byPlace) {
            ReplayReports(job.before);
            job.reports = HeldReports{};
            complete = HashByPlace(job) && complete;
            return;
        }
        const WIN32_FIND_DATAA entry = EntryOf(job);
        if (!StartJob(job, entry)) return;
        if (file == INVALID_HANDLE_VALUE) job.reports = HeldReports{};
        complete = HashFile(entry, job.path, file) && complete;
    }

    std::uint64_t DigestHere(WalkJob& job) override {
        if (job.file == INVALID_HANDLE_VALUE) return 0;
        const HANDLE file = job.file;
        job.file = INVALID_HANDLE_VALUE;
        HoldReports(&job.reports);
        job.outcome = FileDigest(*mappedFile, *ripemd160).Run(job.name, file, unseen);
        HoldReports(nullptr);
        return job.outcome.kind == FileOutcome::Kind::Digested ? job.outcome.size : 0;
    }

    // Hears nothing: the workers' tally tells the progress line of files digested here.
    DigestProgress& Unseen() { return unseen; }

    bool complete = true;

private:
    // A job yielded unopened done here: described and opened by its place, then as HashFile does
    // it, or told of as a directory, or nothing when it is gone. False as HashFile.
    bool HashByPlace(const WalkJob& job) {
        if (opener == nullptr) opener = new (std::nothrow) SearchOpener(finder, false);
        if (opener == nullptr) {
            ReportNoMemory();
            return false;
        }
        const SearchOpener::Opened opened = opener->Open(job.place, observer != nullptr);
        if (!opened.there) return true;
        if ((opened.entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return TellLeftOut(opened.entry, 0);
        if (opened.file != INVALID_HANDLE_VALUE) return HashFile(opened.entry, job.path, opened.file);
        // Not opened, reported already as one thread reports it.
        RecordHold hold;
        if (StartRecord(hold, opened.entry) == nullptr) return false;
        FileOutcome outcome;
        outcome.kind = opened.shortOfResources ? FileOutcome::Kind::ShortOpened : FileOutcome::Kind::LeftOut;
        outcome.error = opened.error;
        return Keep(hold, opened.entry, outcome, progress);
    }

    const FileFinder& finder;
    SearchOpener* opener = nullptr;

    // Writes what the search reported before job, and tells the observer of a directory; true when
    // job is a file, still to be filed.
    bool StartJob(WalkJob& job, const WIN32_FIND_DATAA& entry) {
        ReplayReports(job.before);
        if (job.isFile) return true;
        if ((job.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) complete = TellLeftOut(entry, 0) && complete;
        return false;
    }

    class Silent final : public DigestProgress {
    public:
        void FileStarted(const char*, std::uint64_t) override {}
        void FileAdvanced(std::uint64_t) override {}
    } unseen;
};

// The entry finder yielded last into job; a file is opened here while it is the search's offer,
// unless it was yielded unopened (deferred).
void TakeEntry(FileFinder& finder, WalkJob& job, bool deferred) {
    const WIN32_FIND_DATAA& entry = finder.Entry();
    std::memcpy(job.name, entry.cFileName, sizeof job.name);
    if (deferred) job.isFile = true;
    else job.Describe(entry);
    if (!job.isFile) return;
    const char* path = finder.Path();
    const std::size_t length = std::strlen(path);
    std::memcpy(job.path, path, length + 1 <= sizeof job.path ? length + 1 : sizeof job.path);
    job.path[sizeof job.path - 1] = '\0';
    if (deferred) {
        // Described and opened by whoever digests it.
        job.deferred = true;
        job.byPlace = true;
        job.place = entry.dwReserved1;
        return;
    }
    bool shortOfResources = false;
    HoldReports(&job.reports);
    job.file = MappedFile::OpenForReading(job.path, observer != nullptr, shortOfResources, job.outcome.error);
    HoldReports(nullptr);
    if (job.file == INVALID_HANDLE_VALUE) {
        job.outcome.kind = shortOfResources ? FileOutcome::Kind::ShortOpened : FileOutcome::Kind::LeftOut;
    }
}

// A small file done on the walk's thread at once, while nothing is in flight; false as HashFile.
// Left out for want of memory or descriptors while workers run, it is done again once they are
// given up, with all they hold, as one thread does it.
bool HashHere(const WIN32_FIND_DATAA& entry, const char* path, FileWorkers& workers, DigestProgress& unseen) {
    RecordHold hold;
    if (StartRecord(hold, entry) == nullptr) return false;
    HeldReports reports;
    HoldReports(&reports);
    FileOutcome outcome = FileDigest(*mappedFile, *ripemd160).Run(entry.cFileName, path, unseen);
    HoldReports(nullptr);
    if (outcome.kind == FileOutcome::Kind::ShortOpened && workers.Running() > 0) {
        workers.GiveUp();
        outcome = FileDigest(*mappedFile, *ripemd160).Run(entry.cFileName, path, unseen);
    } else {
        ReplayReports(reports);
    }
    if (outcome.kind == FileOutcome::Kind::Digested) workers.CountHere(outcome.size);
    return Keep(hold, entry, outcome, nullptr);
}

// Workers enough that the walk's thread gains by leaving the opens to them.
constexpr int kWorkersToOpen = 2;

// The walk with workers: the search runs here, ahead of them, its own reports held until the
// files yielded before them are filed. False as Walk is.
bool WalkWithWorkers(FileFinder& finder, int count, Progress& line) {
    WalkFiler filer(finder);
    FileWorkers workers(count, filer, &line, enginePath);
    HeldReports searchReports;
    // With workers on other cores the search yields names alone once its first entry is out, and
    // the workers open, describe and read them: the walk's thread only hands out and files.
    bool asked = workers.Running() < kWorkersToOpen;
    // Whether the search yields its entries unopened: only then is an entry's reserved field ours.
    bool opensDeferred = false;
    // The search's next entry, its reports held to be written in walk order.
    const auto search = [&] {
        HoldReports(&searchReports);
        const bool found = finder.Next();
        HoldReports(nullptr);
        return found;
    };
    for (bool firstCall = true;; firstCall = false) {
        bool found = search();
        if (firstCall && !found && finder.ShortOfResources() && workers.Running() > 0) {
            // The workers' own memory or descriptors may be what the search's first call lacked:
            // they are given up and the search made again, its report with it, as on one thread.
            workers.GiveUp();
            asked = true;
            searchReports = HeldReports{};
            finder.Restart();
            found = search();
        }
        const WIN32_FIND_DATAA& entry = finder.Entry();
        const bool deferred = found && opensDeferred && IsDeferredEntry(entry);
        const bool isFile = found && (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
        // A directory is the observer's to hear of, in its place.
        const bool told = found && !isFile && observer != nullptr;
        const std::uint64_t size = (std::uint64_t{entry.nFileSizeHigh} << 32) | entry.nFileSizeLow;
        if (!deferred && (!isFile || size < FileWorkers::kDigestHereBytes) && workers.AllFiled()) {
            // Nothing in flight: this entry is the next in walk order, and a small file is done
            // here at once, as on one thread, without the cost of a job.
            ReplayReports(searchReports);
            if (isFile) {
                filer.complete = HashHere(entry, finder.Path(), workers, filer.Unseen()) && filer.complete;
            } else if (told) {
                filer.complete = TellLeftOut(entry, 0) && filer.complete;
            }
        } else if (isFile || told || searchReports.Any()) {
            WalkJob& job = workers.Next();
            job.before = searchReports;
            searchReports = HeldReports{};
            if (isFile || told) TakeEntry(finder, job, deferred);
            workers.Submit();
        }
        if (!found) break;
        if (!asked) {
            asked = true;
            opensDeferred = finder.DeferOpens();
            if (opensDeferred) workers.OpenFrom(finder);
        }
    }
    workers.Finish();
    return filer.complete;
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
    if (!ChooseEngine()) return kWalkEngineRefused;
    return kWalkReady;
}

WalkStatus FileWalk::SetUp(const char* pattern) {
    const WalkStatus made = MakeListAndFinder();
    return made == kWalkReady ? TakePattern(pattern) : made;
}

bool FileWalk::Walk(const char* program) { return WalkAll(program, nullptr); }

bool FileWalk::Walk(const char* program, WalkObserver& observer) { return WalkAll(program, &observer); }

DWORD FileWalk::FirstSearchError() const { return finder == nullptr ? 0 : finder->FirstSearchError(); }

bool FileWalk::WalkAll(const char* program, WalkObserver* told) {
    observer = told;
    mappedFile->KeepErrors(observer != nullptr);
    // On a terminal, for as long as the walk; gone before whatever the caller writes next.
    Progress line(program);
    progress = &line;
    bool complete = true;
    const int workers = WorkerCount();
    // The lanes are a worker's: on one core, one worker beside the search.
    if (workers > 1 || enginePath != EnginePath::Scalar) {
        complete = WalkWithWorkers(*finder, workers, line);
    } else {
        while (finder->Next()) {
            const WIN32_FIND_DATAA& entry = finder->Entry();
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                complete = HashFile(entry, finder->Path()) && complete;
            } else {
                complete = TellLeftOut(entry, 0) && complete;
            }
        }
    }
    line.End();
    progress = nullptr;
    observer = nullptr;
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
