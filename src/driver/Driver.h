// The whole run of the tool: command line, walk, listing and exit status.
//
// Who reports what (fileaccess/ReportLastError.h has the rule): the file access layer reports what
// it sees of a file or of the walk; the driver reports only its own failures, and for every file
// left out it counts and decides the exit status.
#pragma once

class FileList;
class MappedFile;
class Ripemd160;

// The working objects the run reaches; owned by RunVorsum for the length of one run.
extern FileList* fileList;
extern MappedFile* mappedFile;
extern Ripemd160* ripemd160;

// Exit statuses, by the step that gave up.
enum ExitStatus : int {
    kExitOk = 0,
    kExitNoFileList = -1,
    kExitNoFileFinder = -2,
    kExitNoMappedFile = -3,
    kExitNoRipemd160 = -4,
    kExitLocalTime = -5,
    kExitSystemTime = -6,
    kExitNotWritten = -7,       // the listing or the usage screen could not be written
    kExitIncomplete = -8,       // files were left out for want of memory or descriptors
};

// main's body: returns the process's exit status.
int RunVorsum(int argc, char** argv);
