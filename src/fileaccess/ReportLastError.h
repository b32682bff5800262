// The one error reporter, and the rule for who calls it.
//
// Each failure is reported once, by the layer that sees it. The file access layer reports what it
// sees of a file or of the walk: a name too long for the entry (FileFinder), a walk cut short for
// want of memory or descriptors (FileFinder), a file that cannot be opened for want of memory or
// descriptors, that cannot be mapped, or whose view cannot be read (MappedFile). A file that cannot
// be opened for its own reasons (missing, forbidden) is left out without a report. The walk
// (walk/FileWalk.h) reports only its own failures (no memory for a record or for the list to keep
// it) and, for every file left out, only counts whether the walk is whole; the programs report
// theirs (a listing that cannot be written, a time without a date) and decide the exit status.
// One caller reports a file's failures itself: for vorcheck the MappedFile keeps its errors
// (MappedFile::KeepErrors) and the walk hands each on (walk/FileWalk.h, WalkObserver), so that the
// report can name the listed file it is about.
#pragma once

#include "platform/win32.h"

// Writes the system's text for the last failed system call to standard error, perror style; or,
// once a program is named (ReportAs), as "program: the system's text".
void ReportLastError();

// Writes "name: the system's text" for the last failed system call to standard error, or, once a
// program is named, "program: name: the system's text": a report about one path (a tree's
// directory that cannot be searched). name is written as given: the caller makes it printable.
// Never held (the walk writes it in its place).
void ReportLastErrorFor(const char* name);

// Every report from now on names program, as vorcheck's own do; null: perror's form again.
void ReportAs(const char* program);
// The program named, or null.
const char* ReportingProgram();

// Reports the system's text for want of memory, as for a call that failed for it.
void ReportNoMemory();

// Reports the system's text for the C runtime's failed write (a full disk, a closed pipe).
void ReportWriteError();

// The reports of one file worked on away from the thread that writes them (walk/WorkerPool.h), or
// of a search that runs ahead of the files it yielded: each report's error code, in order, to be
// written later by ReplayReports exactly as it would have been written then. A report of the same
// code as the one before it adds to that one's count. Past kRoom different codes, overflowed is set.
struct HeldReports {
    static constexpr int kRoom = 6;
    struct Held {
        DWORD code;
        unsigned long times;
    };
    Held held[kRoom];
    int count = 0;
    bool overflowed = false;
    // One of them was for want of memory, address space or descriptors.
    bool shortage = false;

    // Any reports at all.
    bool Any() const { return count > 0 || overflowed; }
};

// Holds the calling thread's reports in held, instead of writing them, for as long as it lives,
// then as before: a thread that works for another keeps standard error in the other's order.
class HeldReportsScope {
public:
    explicit HeldReportsScope(HeldReports& held);
    ~HeldReportsScope();
    HeldReportsScope(const HeldReportsScope&) = delete;
    HeldReportsScope& operator=(const HeldReportsScope&) = delete;

private:
    HeldReports* previous;
};

// Writes held's reports, as ReportLastError would have, and empties it. The last error is left
// as the last report set it.
void ReplayReports(HeldReports& held);
