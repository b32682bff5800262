// The one way a job is committed, in walk order on the walk's thread: the search's reports before
// it written, then its record kept in the list, or what was left out told to the observer, or its
// reports written. What is left out is reported where it was seen (fileaccess/ReportLastError.h
// has the rule); here it is only counted as whether the walk is whole.
#pragma once

#include <cstdint>

#include "walk/WalkPipeline.h"
#include "walk/WorkMeter.h"

class FileList;
class WalkObserver;

class JobCommitter final : public WalkCommitter {
public:
    // Keeps records in list; tells observer, when not null, of each entry left out instead of
    // writing its reports. tally, when not null, redraws the progress line.
    JobCommitter(FileList& list, WalkObserver* observer, WalkTick* tally) : list(list), observer(observer), tally(tally) {}

    bool Commit(FileJob& job) override;
    void Tally() override {
        if (tally != nullptr) tally->Tick();
    }

    // Files kept so far.
    std::uint64_t Files() const { return files; }

private:
    // Tells the observer, if there is one, that entry was left out for error (0: a directory).
    // False when the observer could not keep it.
    bool TellLeftOut(const WIN32_FIND_DATAA& entry, DWORD error);

    FileList& list;
    WalkObserver* observer;
    WalkTick* tally;
    std::uint64_t files = 0;
};
