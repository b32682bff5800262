// The one way a job's file is opened, whatever the search gave: a name to open by its place in the
// search (described and opened together, so that a directory re-pointed during the walk cannot
// mix names and contents), or a described entry to open by path where the platform opens no other
// way. On the thread that reads the file; what it reports is held in the job.
//
// Owner: the thread that made it, alone, while the search is open.
#pragma once

#include <cstdint>

#include "platform/win32.h"

class FileFinder;
class SearchOpener;
struct FileJob;

class JobOpener {
public:
    // Opens entries of finder's search; with batch, the next few together (a batch of its own).
    JobOpener(const FileFinder& finder, bool batch);
    ~JobOpener();
    JobOpener(const JobOpener&) = delete;
    JobOpener& operator=(const JobOpener&) = delete;

    // jobs[0..count) are opened next, in turn: opened together where they can be; with
    // cachedOnly, their bytes read ahead only from the system's cache, never waiting on the device.
    void Prepare(FileJob* const* jobs, int count, bool cachedOnly = false);
    // The prepared jobs at the bits of handedBack went to another thread: not this one's to open.
    void PassOver(std::uint32_t handedBack);
    // Opens a job as yielded: Opened (a directory found by its place is described, not opened),
    // or LeftOut with why (gone, or not opened: its report held in the job).
    void Open(FileJob& job);

private:
    // Opens job's file by its path: the pattern's directory, then its name.
    void OpenByPath(FileJob& job);
    // The opener by place, made at the first use; null when there is no memory for it.
    SearchOpener* ByPlace();
    // The search job's entry is of: its tree directory's, or the finder's.
    HANDLE SearchOf(const FileJob& job) const;
    // Prepares the prepared jobs from first on that are of first's search.
    void PrepareFrom(int first);

    const FileFinder& finder;
    bool batch;
    SearchOpener* opener = nullptr;
    // The jobs last prepared, in their batch's order (null: not opened by place, or handed back),
    // and the search whose run of them is prepared now.
    static constexpr int kPreparedJobs = 32;
    FileJob* preparedJobs[kPreparedJobs] = {};
    int prepared = 0;
    HANDLE preparedSearch = nullptr;
    bool cachedPrepared = false;
};
