// The whole run of the tool: command line, walk, listing and exit status.
//
// Who reports what (fileaccess/ReportLastError.h has the rule): the file access layer reports what
// it sees of a file or of the walk, the walk (walk/FileWalk.h) what it sees of a record; the driver
// reports only its own failures, and decides the exit status from whether the walk was whole.
#pragma once

#include "walk/FileWalk.h"

// Exit statuses, by the step that gave up.
enum ExitStatus : int {
    kExitOk = 0,
    // The walk's set-up gave up (walk/FileWalk.h).
    kExitNoFileList = kWalkNoFileList,
    kExitNoFileFinder = kWalkNoFileFinder,
    kExitNoMappedFile = kWalkNoMappedFile,
    kExitNoRipemd160 = kWalkNoRipemd160,
    kExitLocalTime = -5,
    kExitSystemTime = -6,
    kExitNotWritten = -7,       // the listing or the usage screen could not be written
    kExitIncomplete = -8,       // files were left out for want of memory or descriptors
    kExitEngineRefused = kWalkEngineRefused,  // VORSUM_ENGINE asks for what cannot run here
    kExitTreeIncomplete = -10,  // a tree's directory could not be searched, or a path below its top
                                // is too long for a listing: the listing lacks what they hold
};

// main's body: returns the process's exit status.
int RunVorsum(int argc, char** argv);

