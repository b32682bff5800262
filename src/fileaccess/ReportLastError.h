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

// Writes the system's text for the last failed system call to standard error, perror style.
void ReportLastError();

// Reports the system's text for want of memory, as for a call that failed for it.
void ReportNoMemory();

// Reports the system's text for the C runtime's failed write (a full disk, a closed pipe).
void ReportWriteError();
