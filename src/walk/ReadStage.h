// The stage that reads files, one per thread that does the work on files: it opens each job's file
// (walk/JobOpener.h), reads its bytes and feeds them to the digester (walk/Digester.h). Every read
// of a file's data in the walk is issued here, so here is decided how many files are read at once
// and in what pieces: with lanes, one file in each lane, read a window at a time (copied out of the
// file's view under the view guard, for the engine reads every lane's window together and a guard
// covers one view at a time); with one message, a file at a time, its views digested where they lie.
// Memory stays bounded by lanes x window whatever the files' sizes.
//
// Owner: the thread that works with it, alone.
#pragma once

#include <cstdint>

#include "digest/Ripemd160Job.h"
#include "digest/LaneKernels.h"
#include "walk/JobOpener.h"

class Digester;
class FileFinder;
class MappedFile;
struct FileJob;

// Who hears how far the reading is, on the stage's thread.
class ReadMeter {
public:
    virtual ~ReadMeter() = default;
    // job's file is open and its reading begins (again, when it changed while read).
    virtual void Started(FileJob& job) = 0;
    // bytes more of job's file were fed to the digester.
    virtual void Fed(FileJob& job, std::uint64_t bytes) = 0;
};

class ReadStage {
public:
    // Opens entries of finder's search (batch: several together) and digests with digester, at
    // most most files at once (fewer when the digester has fewer lanes). one, when not null, is
    // the reader of the one-message digest (the process-wide reader on the walk's own thread).
    // Ready() is false when a reader or a window cannot be had.
    ReadStage(const FileFinder& finder, bool batch, Digester& digester, int most, MappedFile* one, ReadMeter& meter);
    ~ReadStage();
    ReadStage(const ReadStage&) = delete;
    ReadStage& operator=(const ReadStage&) = delete;

    bool Ready() const { return ready; }
    // Files it can take now.
    int Room() const { return free; }
    // Files in flight.
    bool Busy() const { return free < count; }

    // jobs[0..count) are started next, in turn: their files are opened together where they can be.
    void Prepare(FileJob* const* jobs, int count) { opener.Prepare(jobs, count); }
    // Opens job's file ahead of its start, so that its size is known; a job not yet opened is
    // opened by Start.
    void Open(FileJob& job);
    // Opens job's file (if it is not open yet) and takes it into a free lane; Room() must be above
    // 0. The job when it is finished at once (its digest done in place, or it could not be opened,
    // mapped or read), Digested or LeftOut; null when it is in flight.
    FileJob* Start(FileJob& job);
    // Moves the files in flight on until one piece is done: a file finished then comes back;
    // null otherwise, and when none is in flight.
    FileJob* Step();
    // Closes every file in flight, its job left unfinished.
    void Drop();

private:
    struct Lane {
        FileJob* job = nullptr;
        MappedFile* reader = nullptr;
        bool ownReader = true;
        unsigned char* window = nullptr;
        Ripemd160Job digest;
        std::uint64_t done = 0;    // bytes of the file fed so far
        std::size_t viewDone = 0;  // of them, bytes of the current view
    };

    // Reads the lane's file whole into the one-message digester, where it lies; false when it
    // could not be read (reported).
    bool ReadWhole(Lane& lane);
    // Copies the next window of the reader's current view into the lane's window and submits it;
    // false when a page of the view could not be read (reported).
    bool Feed(Lane& lane);
    // Takes a job the digester handed back on: finishes its file, or feeds its next window.
    void Advance(Ripemd160Job* back);
    // Ends the lane's file with what came of it; the job goes to the finished ones.
    void End(Lane& lane, bool digested);
    // A job that could not be digested, with why; its reports say whether others' use was why.
    static FileJob* Settle(FileJob& job);
    // A job whose work reported a shortage (or more than its reports hold) is to be done again.
    static void TakeReportsShortage(FileJob& job);

    JobOpener opener;
    Digester& digester;
    ReadMeter& meter;
    Lane lane[kMaxLanes];
    int count = 0;
    int free = 0;
    bool ready = false;
    std::size_t windowSize = 0;
    unsigned char* windows = nullptr;
    // Handed back by a Submit, not yet taken on; finished, not yet returned.
    Ripemd160Job* handed[kMaxLanes + 1] = {};
    int handedCount = 0;
    FileJob* finished[kMaxLanes] = {};
    int finishedCount = 0;
};
