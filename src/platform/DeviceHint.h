// What the system says of the storage a walk reads: whether a directory's device seeks, and
// whether a file's bytes are in the cache already. Both are first guesses for the reading stage,
// which corrects them by what the reads show; neither ever fails.
#pragma once

#include <cstdint>

#include "platform/win32.h"

enum class SeekHint { Unknown, Seeks, NoSeek };

struct DeviceHint {
    std::uint64_t device;  // the same number for every directory on one device (POSIX st_dev;
                           // Windows a number of the volume's root path); 0 when it cannot be told
    SeekHint seek;
};

// What the system says of the device directory's files lie on. directory is a path as the walk's
// search has it ("." or "" for the current directory; either separator on Windows). What cannot be
// told is Unknown, with device 0 when even the device cannot. Safe from several threads at once.
DeviceHint GetDirectoryDeviceHint(const char* directory);

// True when bytes [offset, offset + length) of file (a handle from CreateFileA or
// OpenSearchEntry) are all in the system's cache, so reading them waits on no device; false when
// some are not, or it cannot be told (the caller then treats them as not cached). Length 0 is true.
bool FileBytesCached(HANDLE file, std::uint64_t offset, std::uint64_t length);
// Whether FileBytesCached can tell at all: true natively; false on Windows, where every file is
// taken as not cached and the reads alone show what the cache holds.
bool FileCacheCanBeTold();

// Where file lies on its device, as far as the system tells it cheaply: natively its inode number
// (a file system lays files written in turn out in that order, ext4 among them); on Windows its
// file index. Files are read in this order on a disk that seeks. 0 when it cannot be told.
std::uint64_t FileOrderOnDevice(HANDLE file);

