// The stage that reads files, one per thread that does the work on files: it opens each job's file
// (walk/JobOpener.h), reads its bytes and feeds them to the digester (walk/Digester.h). Every read
// of a file's data in the walk is issued here, so here is decided how many files are read at once
// and in what pieces: with lanes, one file in each lane, read a window at a time (copied out of the
// file's view under the view guard, for the engine reads every lane's window together and a guard
// covers one view at a time); with one message, a file at a time, its views digested where they lie.
// Memory stays bounded by lanes x window whatever the files' sizes.
//
// A file of a device read with a bound (walk/ReadGate.h) whose bytes are not all in the cache is
// read under a place of that device's gate: the stage holds one place at most, for one file at a
// time, which it reads from start to end (its other lanes go on with what needs no place) and
// then passes to its next such file; a lane that has no place waits, and the stage waits for one
// only when nothing else of its own can move, holding none then.
//
// Owner: the thread that works with it, alone.
#pragma once

#include <cstdint>

#include "digest/Ripemd160Job.h"
#include "digest/LaneKernels.h"
#include "walk/JobOpener.h"
#include "walk/WalkPolicy.h"

class Digester;
class ReadGate;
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
    static constexpr std::uint64_t kNoJob = ~std::uint64_t{0};
    // Opens entries of finder's search (batch: several together) and digests with digester, at
    // most most files at once (fewer when the digester has fewer lanes). one, when not null, is
    // the reader of the one-message digest (the process-wide reader on the walk's own thread).
    // Ready() is false when a reader or a window cannot be had.
    // gate: the places for reading the search's device.
    ReadStage(const FileFinder& finder, bool batch, Digester& digester, int most, MappedFile* one, ReadMeter& meter,
              ReadGate& gate);
    ~ReadStage();
    ReadStage(const ReadStage&) = delete;
    ReadStage& operator=(const ReadStage&) = delete;

    bool Ready() const { return ready; }
    // Files it can take now.
    int Room() const { return free; }
    // Files in flight, finished and not yet returned, or a place held for the next file.
    bool Busy() const;

    // jobs[0..count) are started next, in turn: their files are opened together where they can be.
    void Prepare(FileJob* const* jobs, int count);
    // Of the jobs last prepared, those whose bit is set in handedBack go to another thread: this
    // stage neither starts them nor looks at them again.
    void PassOver(std::uint32_t handedBack);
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
        bool cold = false;     // read under a place of the gate
        bool waiting = false;  // waits for a place: nothing of it is in the digester
        bool adopted = false;  // its reader holds the file
        std::uint64_t order = 0;  // where a cold file lies on its device
    };
    // A job the place may go to next.
    struct Reader {
        std::uint64_t sequence;
        std::uint64_t order;
    };

    // Adopts the lane's file and starts reading it: the job when it is finished at once.
    FileJob* Begin(Lane& lane);
    // Feeds the lane's next window (its next view first when the current one is read); false when
    // it could not be read (reported).
    bool Continue(Lane& lane);
    // A waiting lane reads on where it stopped (or begins), once it has the place.
    void Resume(Lane& lane);
    // Lanes that have the place go on; the place of a job that needs none passed on.
    void ResumePlaced();
    // The place for lane, at once; false when another lane of the stage has it or the gate gives none.
    bool TakePlace(Lane& lane);
    // The stage's place let go, passed to its next file that needs one where the gate allows.
    void LeavePlace();
    // The job the place would best go to next: of the waiting lanes' and the next prepared file's,
    // the one that comes soonest on the device; sequence kNoJob for none.
    Reader NextReader() const;
    // The place passed on from the job at sequence (done with it, or needing none after all).
    void PassPlace(std::uint64_t sequence);
    // Of the waiting lanes, the one whose file comes soonest on the device; null for none.
    Lane* SoonestWaiting();
    // Bytes read under the place, with how long they took since from.
    void Timed(const Lane& lane, std::uint64_t bytes, std::uint64_t from);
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
    ReadGate& gate;
    // The lane that has the stage's place, or the job it was passed to before it started.
    Lane* placed = nullptr;
    std::uint64_t reserved = kNoJob;
    // The batch last prepared, and how far into it jobs were started.
    FileJob* prepared[walkpolicy::kBatchFiles] = {};
    int preparedCount = 0;
    int preparedNext = 0;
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
