// The walk both programs make: every entry the pattern matches that is not a directory, mapped,
// digested and filed by name in the list; what is left out reported where it is seen
// (fileaccess/ReportLastError.h has the rule), and counted here only as whether the walk is whole.
// A caller that observes the walk (WalkObserver) is told instead of each entry left out, with the
// system's code for why, and reports the files' failures itself.
#pragma once

#include <cstdint>

#include "digest/EnginePath.h"
#include "platform/win32.h"
#include "walk/WalkObserver.h"

class FileFinder;
class FileList;
class MappedFile;
class Ripemd160;

// The working objects the walk reaches, made by FileWalk. The list outlives the walk: its records
// are the walk's result, and the caller gives it back (ReleaseFileList) once it is done with them.
extern FileList* fileList;
extern MappedFile* mappedFile;
extern Ripemd160* ripemd160;

// The pattern when none is given: every entry.
inline constexpr char kDefaultPattern[] = "*.*";

// Where the set-up gave up, by the object that could not be made; vorsum's exit statuses for them.
enum WalkStatus : int {
    kWalkReady = 0,
    kWalkNoFileList = -1,
    kWalkNoFileFinder = -2,
    kWalkNoMappedFile = -3,
    kWalkNoRipemd160 = -4,
    // VORSUM_ENGINE names no engine, or one this CPU cannot run (said on standard error).
    kWalkEngineRefused = -9,
};

// One walk, set up in two steps because vorsum looks at its help switches between them.
class FileWalk {
public:
    FileWalk() = default;
    // Ends the walk as End does.
    ~FileWalk();
    FileWalk(const FileWalk&) = delete;
    FileWalk& operator=(const FileWalk&) = delete;

    // Makes the list, then the finder, each from the heap.
    WalkStatus MakeListAndFinder();
    // Takes the pattern, then makes the reader and the engine, and chooses the engine's path
    // (digest/EnginePath.h): the one VORSUM_ENGINE names, else the fastest the CPU runs.
    WalkStatus TakePattern(const char* pattern);
    // Both steps at once.
    WalkStatus SetUp(const char* pattern);

    // Digests every entry the pattern matches that is not a directory into the list. False when a
    // file, or the rest of the directory, was left out for want of memory or descriptors (each
    // reported where it was seen): a listing of what is left would not be whole. On a terminal a
    // long walk shows its progress on standard error (walk/Progress.h) on a line that starts with
    // program ("vorsum"); the line is erased before Walk returns. The files are read and digested
    // on as many threads as WorkerCount gives (walk/WorkerCount.h, walk/WorkerPool.h); what the
    // list, standard error and the result hold is the same for every count (walk/WalkPipeline.h).
    bool Walk(const char* program);
    // The same walk, telling observer of each entry it leaves out instead of reporting it.
    bool Walk(const char* program, WalkObserver& observer);
    // The system's code for why the search's first call yielded nothing (the pattern's directory
    // is missing or unreadable, or nothing matches); 0 when it yielded an entry.
    DWORD FirstSearchError() const;
    // The tree's directories that could not be searched, and its paths too long for a listing,
    // each reported in its place: the listing lacks what they hold. 0 for a whole walk.
    std::uint64_t Unread() const { return unread; }
    // The tree's top directory could not be searched (fileaccess/FileFinder.h, TopRefused); its
    // name as typed into name (MAX_PATH chars). Before End.
    bool TopRefused(char* name, DWORD& error) const;

    // Gives back engine, reader and finder, whichever were made: the walk is over, or never began.
    void End();

private:
    bool WalkAll(const char* program, WalkObserver* observer);

    FileFinder* finder = nullptr;
    std::uint64_t unread = 0;
    // Chosen once as the walk is set up.
    EnginePath enginePath = EnginePath::Scalar;
};

// Gives back the list and every record in it.
void ReleaseFileList();
