#include "driver/Driver.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "VorsumVersion.h"
#include "collections/FileList.h"
#include "collections/FileRecord.h"
#include "collections/Heap.h"
#include "digest/Ripemd160.h"
#include "driver/PrintableName.h"
#include "fileaccess/FileFinder.h"
#include "fileaccess/MappedFile.h"
#include "fileaccess/ReportLastError.h"
#include "platform/FaultSeam.h"
#include "platform/FileSize.h"
#include "platform/RuntimeError.h"

FileList* fileList = nullptr;
MappedFile* mappedFile = nullptr;
Ripemd160* ripemd160 = nullptr;

// The record keeps the engine's text as it is written.
static_assert(sizeof FileRecord{}.digestText == kDigestTextSize);

namespace {

const char kBanner[] = "-*-   RIPEMD-160 " VORSUM_VERSION_TEXT "   *   (C) 2026 the vorsum developers   -*-";
const char kTitle[] = "RIPE RIPEMD-160 160 bit Hash Calculator";
const char kContact[] = "complains_n_suggestions direct to vorsum@example.org";
const char kDefaultPattern[] = "*.*";

bool IsHelpSwitch(const char* argument) {
    return std::strcmp(argument, "?") == 0 || std::strcmp(argument, "/?") == 0 ||
           std::strcmp(argument, "-?") == 0 ||
           ((argument[0] == '/' || argument[0] == '-') && (argument[1] == 'h' || argument[1] == 'H') &&
            argument[2] == '\0');
}

// The system's error for a failed write to standard output.
void ReportWriteError() {
    TakeRuntimeError();
    ReportLastError();
}

// Standard output as written so far reached its file. Buffered lines fail only when flushed, and
// some runtimes (Wine's msvcrt) return success from both and only set the stream's error flag.
bool OutputWritten() { return std::fflush(stdout) == 0 && std::ferror(stdout) == 0; }

// A file left out for want of memory: the system's text for it.
void ReportNoMemory() {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    ReportLastError();
}

// A working object from the heap, or null; the fault-injection build can refuse it.
template <typename T, typename... Arguments>
T* Create(Arguments... arguments) {
    if (FaultInjected(FaultPoint::Allocation)) return nullptr;
    return new (std::nothrow) T(arguments...);
}

struct ViewDigest {
    const unsigned char* view;
    FileSize size;
    unsigned char* digest;
    char* text;
};

void DigestView(void* context) {
    const auto* job = static_cast<const ViewDigest*>(context);
    ripemd160->Digest(job->view, job->size, job->digest, job->text);
}

// What the set-up leaves the run to do: walk, show the usage screen, or give up with the status of
// the object that could not be made.
struct SetUpResult {
    enum class Next { Walk, ShowUsage, GiveUp } next;
    ExitStatus status;  // kExitOk unless next is GiveUp
};

SetUpResult GiveUp(ExitStatus status) { return {SetUpResult::Next::GiveUp, status}; }

// Creates the working objects in their order and takes the pattern. What it made is held in finder
// and the process-wide references, for the caller to give back.
SetUpResult SetUp(int argc, char** argv, FileFinder*& finder) {
    fileList = Create<FileList>(kFileListInitialCapacity, kFileListGrowBy, true, true);
    if (fileList == nullptr) return GiveUp(kExitNoFileList);
    finder = Create<FileFinder>();
    if (finder == nullptr) return GiveUp(kExitNoFileFinder);
    if (argc == 2 && IsHelpSwitch(argv[1])) return {SetUpResult::Next::ShowUsage, kExitOk};
    finder->SetPattern(argc == 2 ? argv[1] : kDefaultPattern);
    mappedFile = Create<MappedFile>();
    if (mappedFile == nullptr) return GiveUp(kExitNoMappedFile);
    ripemd160 = Create<Ripemd160>();
    if (ripemd160 == nullptr) return GiveUp(kExitNoRipemd160);
    return {SetUpResult::Next::Walk, kExitOk};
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

// Maps and digests the entry (opened by path, the pattern's directory joined to its name) and files
// one record in the list, or nothing when it cannot be opened, mapped or kept. False when it was
// left out for want of memory or descriptors (reported by whichever layer saw it); true otherwise.
bool HashFile(const WIN32_FIND_DATAA& entry, const char* path) {
    RecordHold hold;
    FileRecord* record = hold.Record();
    if (record == nullptr) {
        ReportNoMemory();
        return false;
    }
    record->lastWrite = entry.ftLastWriteTime;
    std::memcpy(record->name, entry.cFileName, sizeof record->name);
    if (!mappedFile->Open(path)) return !mappedFile->ShortOfResources();
    // Size and digest both describe the bytes as mapped, even if the file changed since the walk.
    record->size = mappedFile->Size();
    unsigned char digest[kDigestSize];
    ViewDigest job{mappedFile->View(), record->size, digest, record->digestText};
    // A view whose bytes cannot all be read is left out like a file that cannot be mapped; the
    // walk goes on.
    const bool digested = mappedFile->ReadView(DigestView, &job);
    mappedFile->Close();
    if (!digested || hold.GiveTo(*fileList)) return true;
    // Refused: a record of that very name is held already, or the list could not grow.
    if (!fileList->OutOfRoom()) return true;
    ReportNoMemory();
    return false;
}

// Digests every entry the pattern matches that is not a directory. False when a file, or the rest
// of the directory, was left out for want of memory or descriptors (each reported where seen).
bool Walk(FileFinder& finder) {
    bool complete = true;
    while (finder.Next()) {
        if ((finder.Entry().dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            complete = HashFile(finder.Entry(), finder.Path()) && complete;
        }
    }
    // Reported by the finder as the walk ended.
    return complete && !finder.ShortOfResources();
}

// Gives back engine, reader and finder, whichever were made: the walk is over, or never began.
void ReleaseWalkObjects(FileFinder*& finder) {
    delete ripemd160;
    ripemd160 = nullptr;
    delete mappedFile;
    mappedFile = nullptr;
    if (finder != nullptr) finder->Close();
    delete finder;
    finder = nullptr;
}

void PrintUsage() {
    std::printf("\n\n%s\n", kBanner);
    std::printf("\n%s\n", kTitle);
    std::printf("\nUsage: vorsum.com [wildcards]\n");
    std::printf("\n%s\n\n", kContact);
}

// The usage screen, and the status it ends the run with.
int ShowUsage() {
    PrintUsage();
    if (OutputWritten()) return kExitOk;
    ReportWriteError();
    return kExitNotWritten;
}

// Prints one line per record in name order. kExitOk, or the status of the step that gave up.
int PrintListing() {
    bool written = true;
    char nameBuffer[kPrintableNameSize];
    const int count = fileList->Count();
    for (int i = 0; i < count && written; ++i) {
        const auto* record = static_cast<const FileRecord*>(fileList->GetAt(i));
        FILETIME local;
        if (!FileTimeToLocalFileTime(&record->lastWrite, &local)) {
            ReportLastError();
            return kExitLocalTime;
        }
        SYSTEMTIME fields;
        if (!FileTimeToSystemTime(&local, &fields)) {
            ReportLastError();
            return kExitSystemTime;
        }
        written = std::printf(VORSUM_SIZE_FORMAT "  %04d-%02d-%02d  %02d:%02d:%02d  %s  %s\n",
                              static_cast<PrintedSize>(record->size), fields.wYear, fields.wMonth,
                              fields.wDay, fields.wHour, fields.wMinute, fields.wSecond,
                              record->digestText, PrintableName(record->name, nameBuffer)) >= 0;
    }
    // A full disk must not pass for a finished listing.
    if (!written || !OutputWritten()) {
        ReportWriteError();
        return kExitNotWritten;
    }
    return kExitOk;
}

}  // namespace

int RunVorsum(int argc, char** argv) {
    if (argc > 2) return ShowUsage();
    FileFinder* finder = nullptr;
    const SetUpResult setUp = SetUp(argc, argv, finder);
    const bool walking = setUp.next == SetUpResult::Next::Walk;
    const bool complete = walking && Walk(*finder);
    ReleaseWalkObjects(finder);
    int status = setUp.status;
    if (walking) {
        status = PrintListing();
        // Every line kept is printed first; then the run owns up to the lines it could not keep.
        if (status == kExitOk && !complete) status = kExitIncomplete;
    } else if (setUp.next == SetUpResult::Next::ShowUsage) {
        status = ShowUsage();
    }
    // A listing that gave up at a record ends the process with the list still held, as the
    // process-wide reference leaves it; every other way out gives it back.
    if (status != kExitLocalTime && status != kExitSystemTime) {
        delete fileList;
        fileList = nullptr;
    }
    return status;
}
