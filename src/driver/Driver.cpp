#include "driver/Driver.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "VorsumVersion.h"
#include "collections/FileList.h"
#include "collections/FileRecord.h"
#include "collections/Heap.h"
#include "digest/Ripemd160.h"
#include "fileaccess/FileFinder.h"
#include "fileaccess/MappedFile.h"
#include "fileaccess/ReportLastError.h"
#include "listing/ListingLine.h"
#include "platform/FaultSeam.h"
#include "platform/FileSize.h"
#include "platform/ResourceShortage.h"
#include "platform/RuntimeError.h"
#include "platform/ViewGuard.h"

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

// SetUp's own outcome besides the exit statuses: the usage screen was asked for.
constexpr int kUsageShown = 1;

// Creates the working objects in their order and takes the pattern. kExitOk when the walk can
// start, kUsageShown for a help switch, else the status of the object that could not be made.
// What it made is held in finder and the process-wide references, for the caller to give back.
int SetUp(int argc, char** argv, FileFinder*& finder) {
    fileList = Create<FileList>(kFileListInitialCapacity, kFileListGrowBy, true, true);
    if (fileList == nullptr) return kExitNoFileList;
    finder = Create<FileFinder>();
    if (finder == nullptr) return kExitNoFileFinder;
    if (argc == 2 && IsHelpSwitch(argv[1])) return kUsageShown;
    finder->SetPattern(argc == 2 ? argv[1] : kDefaultPattern);
    mappedFile = Create<MappedFile>();
    if (mappedFile == nullptr) return kExitNoMappedFile;
    ripemd160 = Create<Ripemd160>();
    if (ripemd160 == nullptr) return kExitNoRipemd160;
    return kExitOk;
}

// Digests every entry the pattern matches that is not a directory. False when a file, or the rest
// of the directory, was left out for want of memory or descriptors (each reported).
bool Walk(FileFinder& finder) {
    bool complete = true;
    while (finder.Next()) {
        if ((finder.Entry().dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            complete = HashFile(finder.Entry(), finder.Path()) && complete;
        }
    }
    if (finder.ShortOfResources()) {
        ReportLastError();
        complete = false;
    }
    return complete;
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

// The usage screen, and the status it ends the run with.
int ShowUsage() {
    PrintUsage();
    if (OutputWritten()) return kExitOk;
    ReportWriteError();
    return kExitNotWritten;
}

// Prints one line per record in name order, one write per line. kExitOk, or the status of the
// step that gave up.
int PrintListing() {
    bool written = true;
    char line[kListingLineSize];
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
        const std::size_t length = FormatListingLine(record->size, fields, record->digestText, record->name, line);
        written = std::fwrite(line, 1, length, stdout) == length;
    }
    // A full disk must not pass for a finished listing.
    if (!written || !OutputWritten()) {
        ReportWriteError();
        return kExitNotWritten;
    }
    return kExitOk;
}

}  // namespace

void PrintUsage() {
    std::printf("\n\n%s\n", kBanner);
    std::printf("\n%s\n", kTitle);
    std::printf("\nUsage: vorsum.com [wildcards]\n");
    std::printf("\n%s\n\n", kContact);
}

bool HashFile(const WIN32_FIND_DATAA& entry, const char* path) {
    auto* record = static_cast<FileRecord*>(HeapAllocate(sizeof(FileRecord)));
    if (record == nullptr) {
        ReportNoMemory();
        return false;
    }
    record->lastWrite = entry.ftLastWriteTime;
    std::memcpy(record->name, entry.cFileName, sizeof record->name);
    if (!mappedFile->Open(path)) {
        HeapRelease(record);
        // Missing or forbidden files are left out silently; not so one the machine could not open.
        if (!mappedFile->ShortOfResources()) return true;
        ReportLastError();
        return false;
    }
    // Size and digest both describe the bytes as mapped, even if the file changed since the walk.
    record->size = mappedFile->Size();
    unsigned char digest[kDigestSize];
    ViewDigest job{mappedFile->View(), record->size, digest, record->digestText};
    // A view whose bytes cannot all be read (a file cut short by another process, a share or a
    // medium gone) is reported and left out like a file that cannot be mapped; the walk goes on.
    const bool digested =
        ReadViewGuarded(job.view, static_cast<std::size_t>(job.size), DigestView, &job);
    if (!digested) ReportLastError();
    mappedFile->Close();
    if (!digested) {
        HeapRelease(record);
        return true;
    }
    if (fileList->Add(record) >= 0) return true;
    // Refused: a record of that very name is held already, or the list could not grow.
    const bool held = fileList->Find(record, nullptr) != nullptr;
    HeapRelease(record);
    if (held) return true;
    ReportNoMemory();
    return false;
}

int RunVorsum(int argc, char** argv) {
    if (argc > 2) return ShowUsage();
    FileFinder* finder = nullptr;
    int status = SetUp(argc, argv, finder);
    const bool complete = status == kExitOk && Walk(*finder);
    ReleaseWalkObjects(finder);
    if (status == kExitOk) {
        status = PrintListing();
        // Every line kept is printed first; then the run owns up to the lines it could not keep.
        if (status == kExitOk && !complete) status = kExitIncomplete;
    } else if (status == kUsageShown) {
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

// vorcheck's walk until the walk is shared: vorsum's own set-up and walk, the pattern put in after
// the set-up so that no pattern is taken for a help switch.
int WalkFiles(const char* pattern, bool& complete) {
    FileFinder* finder = nullptr;
    char* noArguments[] = {nullptr};
    const int status = SetUp(1, noArguments, finder);
    if (status == kExitOk && pattern != nullptr) finder->SetPattern(pattern);
    complete = status == kExitOk && Walk(*finder);
    ReleaseWalkObjects(finder);
    return status;
}
