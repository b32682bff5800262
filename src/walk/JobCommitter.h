// The one way a job is committed, in walk order on the walk's thread: the search's reports before
// it written, then its record kept in the list, or what was left out told to the observer, or its
// reports written. What is left out is reported where it was seen (fileaccess/ReportLastError.h
// has the rule); here it is only counted as whether the walk is whole.
#pragma once

#include <cstdint>

#include "walk/WalkPipeline.h"
#include "walk/WorkMeter.h"

class FileFinder;
class FileList;
class WalkObserver;

class JobCommitter final : public WalkCommitter {
public:
    // Keeps records in list; tells observer, when not null, of each entry left out instead of
    // writing its reports. tally, when not null, redraws the progress line.
    // In a tree (finder not null), each job's directory is let go once it is committed, and its
    // names are paths below the top.
    JobCommitter(FileList& list, WalkObserver* observer, WalkTick* tally, FileFinder* finder = nullptr)
        : list(list), observer(observer), tally(tally), finder(finder) {}

    bool Commit(FileJob& job) override;
    void Tally() override {
        if (tally != nullptr) tally->Tick();
    }

    // Files kept so far.
    std::uint64_t Files() const { return files; }
    // A tree's directories that could not be searched, and paths too long, so far: each left
    // the listing without what it holds.
    std::uint64_t Unread() const { return unread; }

private:
    // Tells the observer, if there is one, that entry was left out for error (0: a directory).
    // False when the observer could not keep it.
    bool TellLeftOut(const FileJob& job, DWORD error);
    // The job's entry filed, told or written.
    bool CommitEntry(FileJob& job);
    // A tree's entry that could not be walked, reported by its path.
    bool CommitUnread(const FileJob& job);

    FileList& list;
    WalkObserver* observer;
    WalkTick* tally;
    FileFinder* finder;
    std::uint64_t files = 0;
    std::uint64_t unread = 0;
};
