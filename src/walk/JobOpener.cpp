#include "walk/JobOpener.h"

#include <new>

#include "fileaccess/FileFinder.h"
#include "fileaccess/MappedFile.h"
#include "fileaccess/ReportLastError.h"
#include "fileaccess/SearchOpener.h"
#include "platform/ResourceShortage.h"
#include "walk/FileJob.h"

static_assert(SearchOpener::kPrepared == 32, "JobOpener keeps a batch's jobs");

namespace {

// Whether job is opened by its place in the search rather than by path.
bool OpensByPlace(const FileFinder& finder, const FileJob& job) {
    return job.kind == FileJob::Kind::Unopened || (job.kind == FileJob::Kind::File && finder.OpensByPlace());
}

}  // namespace

JobOpener::JobOpener(const FileFinder& finder, bool batch) : finder(finder), batch(batch) {}

JobOpener::~JobOpener() { delete opener; }

SearchOpener* JobOpener::ByPlace() {
    if (opener == nullptr) opener = new (std::nothrow) SearchOpener(finder, batch);
    return opener;
}

HANDLE JobOpener::SearchOf(const FileJob& job) const {
    return job.directory != nullptr ? job.directory->search : finder.Search();
}

void JobOpener::Prepare(FileJob* const* jobs, int count, bool cachedOnly) {
    if (!batch) return;
    // The jobs of a tree's several directories are prepared a directory at a time, as each is
    // come to (PrepareFrom).
    prepared = count < SearchOpener::kPrepared ? count : SearchOpener::kPrepared;
    for (int i = 0; i < prepared; ++i) preparedJobs[i] = OpensByPlace(finder, *jobs[i]) ? jobs[i] : nullptr;
    preparedSearch = nullptr;
    cachedPrepared = cachedOnly;
    for (int i = 0; i < prepared; ++i) {
        if (preparedJobs[i] != nullptr) {
            PrepareFrom(i);
            break;
        }
    }
}

void JobOpener::PassOver(std::uint32_t handedBack) {
    for (int i = 0; i < prepared; ++i) {
        if ((handedBack >> i & 1) != 0) preparedJobs[i] = nullptr;
    }
}

void JobOpener::PrepareFrom(int first) {
    SearchOpener* from = ByPlace();
    if (from == nullptr) return;
    const HANDLE search = SearchOf(*preparedJobs[first]);
    DWORD places[SearchOpener::kPrepared];
    int placed = 0;
    for (int i = first; i < prepared; ++i) {
        if (preparedJobs[i] == nullptr) continue;
        if (SearchOf(*preparedJobs[i]) != search) break;
        places[placed++] = preparedJobs[i]->place;
    }
    preparedSearch = search;
    from->Prepare(search, places, placed, cachedPrepared);
}

void JobOpener::OpenByPath(FileJob& job) {
    char path[2 * MAX_PATH];
    finder.PathOf(job.directory, job.entry.cFileName, path);
    job.file = MappedFile::OpenForReading(path, false, job.outcome.shortage, job.outcome.error);
    job.stage = job.file != INVALID_HANDLE_VALUE ? FileJob::Stage::Opened : FileJob::Stage::LeftOut;
}

void JobOpener::Open(FileJob& job) {
    HeldReportsScope hold(job.reports);
    if (!OpensByPlace(finder, job)) {
        OpenByPath(job);
        return;
    }
    SearchOpener* from = ByPlace();
    if (from == nullptr) {
        // No memory for an opener: a shortage, done again on one thread.
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        ReportLastError();
        job.outcome.error = ERROR_NOT_ENOUGH_MEMORY;
        job.outcome.shortage = true;
        job.stage = FileJob::Stage::LeftOut;
        return;
    }
    const HANDLE search = SearchOf(job);
    if (search != preparedSearch) {
        for (int i = 0; i < prepared; ++i) {
            if (preparedJobs[i] == &job) {
                PrepareFrom(i);
                break;
            }
        }
    }
    const SearchOpener::Opened opened = from->Open(search, job.place, false);
    if (!opened.there) {
        // A search short of memory for its names opens no longer what it yielded before: a
        // shortage, not a name gone.
        const DWORD error = GetLastError();
        // Such a search opens by place only the entry it yielded last: an entry it described,
        // done again later, is opened by path, as where the platform has no other way.
        if (IsResourceShortage(error) && job.kind == FileJob::Kind::File) {
            OpenByPath(job);
            return;
        }
        job.outcome.gone = !IsResourceShortage(error);
        if (!job.outcome.gone) {
            ReportLastError();
            job.outcome.error = error;
            job.outcome.shortage = true;
        }
        job.stage = FileJob::Stage::LeftOut;
        return;
    }
    job.entry = opened.entry;
    job.file = opened.file;
    job.outcome.error = opened.error;
    job.outcome.shortage = opened.shortOfResources;
    // A directory is described, never opened: left out, as the search's own directories are.
    job.stage = job.file != INVALID_HANDLE_VALUE ? FileJob::Stage::Opened : FileJob::Stage::LeftOut;
}
