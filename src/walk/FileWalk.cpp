#include "walk/FileWalk.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "collections/FileList.h"
#include "collections/FileRecord.h"
#include "collections/Heap.h"
#include "digest/Ripemd160.h"
#include "fileaccess/FileFinder.h"
#include "fileaccess/MappedFile.h"
#include "fileaccess/ReportLastError.h"
#include "platform/FaultSeam.h"
#include "platform/FileSize.h"
#include "walk/Progress.h"

FileList* fileList = nullptr;
MappedFile* mappedFile = nullptr;
Ripemd160* ripemd160 = nullptr;

// The record keeps the engine's text as it is written.
static_assert(sizeof FileRecord{}.digestText == kDigestTextSize);

namespace {

// The line HashFile tells of each file; null outside a walk.
Progress* progress = nullptr;

// A working object from the heap, or null; the fault-injection build can refuse it.
template <typename T, typename... Arguments>
T* Create(Arguments... arguments) {
    if (FaultInjected(FaultPoint::Allocation)) return nullptr;
    return new (std::nothrow) T(arguments...);
}

// Bytes fed to the engine at a time, so that the progress line can tell how far into a large file
// the digest is; far above the block size, so it costs nothing measurable.
constexpr std::size_t kFeedPiece = std::size_t{16} << 20;

// Feeds the reader's current view to the engine, piece by piece, after done bytes of the file;
// run under the view guard.
struct ViewFeed {
    std::uint64_t done;
};

void FeedView(void* context) {
    auto* feed = static_cast<ViewFeed*>(context);
    const unsigned char* bytes = mappedFile->View();
    std::size_t left = mappedFile->ViewSize();
    while (left > 0) {
        const std::size_t piece = left < kFeedPiece ? left : kFeedPiece;
        ripemd160->Feed(bytes, piece);
        bytes += piece;
        left -= piece;
        feed->done += piece;
        // The end of the file is told by FileFinished.
        if (left > 0 || mappedFile->HasNextView()) progress->FileAdvanced(feed->done);
    }
}

// The reader's last failure for an entry left out, told to observer when there is one. False when
// it leaves the walk not whole: a shortage, or an observer that could not keep it.
bool LeaveOut(const WIN32_FIND_DATAA& entry, WalkObserver* observer) {
    if (observer != nullptr && !observer->LeftOut(entry, mappedFile->Error())) return false;
    return !mappedFile->ShortOfResources();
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
// one record in the list, or nothing when it cannot be opened, mapped or kept (told to observer,
// when there is one). False when it was left out for want of memory, address space or descriptors
// (reported by whichever layer saw it, or by the observer); true otherwise.
bool HashFile(const WIN32_FIND_DATAA& entry, const char* path, WalkObserver* observer) {
    RecordHold hold;
    FileRecord* record = hold.Record();
    if (record == nullptr) {
        ReportNoMemory();
        return false;
    }
    record->lastWrite = entry.ftLastWriteTime;
    std::memcpy(record->name, entry.cFileName, sizeof record->name);
    if (!mappedFile->Open(path)) return LeaveOut(entry, observer);
    // Size and digest both describe the bytes as mapped, even if the file changed since the walk.
    record->size = mappedFile->Size();
    progress->FileStarted(record->name, record->size);
    // The one road of every build: each view in turn into the engine, then the digest. A file
    // with a view that cannot be mapped, or whose bytes cannot all be read, is left out like a
    // file that cannot be mapped; the walk goes on.
    ripemd160->Begin();
    ViewFeed feed{0};
    bool digested = mappedFile->ReadView(FeedView, &feed);
    while (digested && mappedFile->HasNextView()) {
        digested = mappedFile->NextView() && mappedFile->ReadView(FeedView, &feed);
    }
    if (!digested) {
        mappedFile->Close();
        progress->FileLeftOut();
        return LeaveOut(entry, observer);
    }
    mappedFile->Close();
    unsigned char digest[kDigestSize];
    ripemd160->End(digest, record->digestText);
    progress->FileFinished(record->size);
    if (hold.GiveTo(*fileList)) return true;
    // Refused: a record of that very name is held already, or the list could not grow.
    if (!fileList->OutOfRoom()) return true;
    ReportNoMemory();
    return false;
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
    return kWalkReady;
}

WalkStatus FileWalk::SetUp(const char* pattern) {
    const WalkStatus made = MakeListAndFinder();
    return made == kWalkReady ? TakePattern(pattern) : made;
}

bool FileWalk::Walk(const char* program) { return WalkAll(program, nullptr); }

bool FileWalk::Walk(const char* program, WalkObserver& observer) { return WalkAll(program, &observer); }

DWORD FileWalk::FirstSearchError() const { return finder == nullptr ? 0 : finder->FirstSearchError(); }

bool FileWalk::WalkAll(const char* program, WalkObserver* observer) {
    mappedFile->KeepErrors(observer != nullptr);
    // On a terminal, for as long as the walk; gone before whatever the caller writes next.
    Progress line(program);
    progress = &line;
    bool complete = true;
    while (finder->Next()) {
        const WIN32_FIND_DATAA& entry = finder->Entry();
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            complete = HashFile(entry, finder->Path(), observer) && complete;
        } else if (observer != nullptr) {
            complete = observer->LeftOut(entry, 0) && complete;
        }
    }
    line.End();
    progress = nullptr;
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
