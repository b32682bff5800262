// The entry a directory search yielded last, as the search opened it, for CreateFileA to take
// over: each file is opened once, relative to the searched directory, and what the listing shows
// of it (size, time, digest) comes from that one descriptor.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "platform/win32.h"

struct WalkedEntry {
    char prefix[MAX_PATH];   // the pattern's directory part, separator included, as given
    std::size_t prefixLength;
    char name[MAX_PATH];     // empty when there is no entry to take over
    int fd;                  // the open file; -1 when not opened
    int openError;           // why a file or link could not be opened; 0 when it was, or when
                             // the entry is not a file (it is then never opened)
    mode_t mode;             // from fstat of fd, or fstatat when not opened
    std::uint64_t size;      // likewise
};

// When path is the prefix and name of the entry the last search yielded: true, with the entry in
// entry and its descriptor now the caller's. False for any other path, or once taken over.
bool TakeWalkedEntry(const char* path, WalkedEntry& entry);
