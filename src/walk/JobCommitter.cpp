#include "walk/JobCommitter.h"

#include <cstring>

#include "collections/FileList.h"
#include "collections/FileRecord.h"
#include "collections/Heap.h"
#include "fileaccess/FileFinder.h"
#include "fileaccess/ReportLastError.h"
#include "listing/PrintableName.h"
#include "platform/ResourceShortage.h"
#include "walk/WalkObserver.h"

// The record keeps the engine's text as it is written.
static_assert(sizeof FileRecord{}.digestText == kDigestTextSize);

namespace {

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

}  // namespace

bool JobCommitter::TellLeftOut(const FileJob& job, DWORD error) {
    if (observer == nullptr) return true;
    if (job.directory == nullptr) return observer->LeftOut(job.entry, error);
    // Told by its path below the top, as it would be listed.
    WIN32_FIND_DATAA entry = job.entry;
    FileFinder::NameBelowTop(job.directory, job.entry.cFileName, entry.cFileName);
    return observer->LeftOut(entry, error);
}

bool JobCommitter::Commit(FileJob& job) {
    const bool kept = CommitEntry(job);
    if (finder != nullptr) finder->Release(job.directory);
    return kept;
}

bool JobCommitter::CommitUnread(const FileJob& job) {
    ++unread;
    char path[2 * MAX_PATH];
    finder->PathOf(job.directory, job.entry.cFileName, path);
    char printable[kPrintableNameSize];
    SetLastError(job.unread);
    ReportLastErrorFor(PrintableName(path, printable));
    char below[MAX_PATH];
    // A path too long for a name is no name a listing holds: only reported.
    if (observer != nullptr && FileFinder::NameBelowTop(job.directory, job.entry.cFileName, below) &&
        !observer->Unread(below, job.unread)) {
        return false;
    }
    return !IsResourceShortage(job.unread);
}

bool JobCommitter::CommitEntry(FileJob& job) {
    ReplayReports(job.before);
    if (job.kind == FileJob::Kind::Reports) return true;
    if (job.kind == FileJob::Kind::Unread) return CommitUnread(job);
    if (job.kind == FileJob::Kind::Directory) return TellLeftOut(job, 0);
    // A name gone before it was opened is passed over, as the search would have passed it.
    if (job.outcome.gone) return true;
    // A directory found by its place is told of as the search's own are.
    if ((job.entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return TellLeftOut(job, 0);
    // Every file has its record first, as it always had: without one, nothing of it is kept.
    RecordHold hold;
    FileRecord* record = hold.Record();
    if (record == nullptr) {
        ReportNoMemory();
        return false;
    }
    record->lastWrite = job.entry.ftLastWriteTime;
    if (job.directory == nullptr) {
        std::memcpy(record->name, job.entry.cFileName, sizeof record->name);
    } else {
        // The finder yields no entry whose path below the top would not fit.
        FileFinder::NameBelowTop(job.directory, job.entry.cFileName, record->name);
    }
    record->size = job.outcome.size;
    // An observer reports a file's failures itself, from the outcome's code.
    if (observer == nullptr) ReplayReports(job.reports);
    if (tally != nullptr) tally->Committed(job);
    if (job.stage != FileJob::Stage::Digested) {
        return TellLeftOut(job, job.outcome.error) && !job.outcome.shortage;
    }
    std::memcpy(record->digestText, job.outcome.digestText, sizeof record->digestText);
    ++files;
    if (hold.GiveTo(list)) return true;
    // Refused: a record of that very name is held already, or the list could not grow.
    if (!list.OutOfRoom()) return true;
    ReportNoMemory();
    return false;
}
