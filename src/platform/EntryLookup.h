// A listed name looked up after the walk, in the directory the walk searched: whether it is an
// entry there the search would yield, and why a search that yielded nothing failed.
#pragma once

#include "platform/win32.h"

// True when name is an entry of the directory directoryPart ("sub/", "" for the current one) as
// this system names entries. False when it is not there, or when it cannot be the name of an
// entry of one directory here at all: empty, "." or "..", a separator in it, a length or a
// character the system refuses, and on Windows a device name or a trailing blank or dot, which
// the system would take for another name.
bool EntryPresent(const char* directoryPart, const char* name);

// The system's code for why a search of "directoryPart*" that matched nothing (searchError, its
// own code) failed for the directory itself; 0 when the directory is there and can be searched.
DWORD DirectorySearchRefusal(const char* directoryPart, DWORD searchError);
