// The one error reporter, and the rule for who calls it.
//
// Each failure is reported once, by the layer that sees it. The file access layer reports what it
// sees of a file or of the walk: a name too long for the entry (FileFinder), a walk cut short for
// want of memory or descriptors (FileFinder), a file that cannot be opened for want of memory or
// descriptors, that cannot be mapped, or whose view cannot be read (MappedFile). A file that cannot
// be opened for its own reasons (missing, forbidden) is left out without a report. The driver
// reports only its own failures (no memory for a record or for the list to keep it, a listing that
// cannot be written, a time without a date) and, for every file left out, only counts and decides
// the exit status.
#pragma once

// Writes the system's text for the last failed system call to standard error, perror style.
void ReportLastError();
