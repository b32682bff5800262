// How the layer opens and reads a file, in one place for every path that does: the per-file open
// (posix/EntryOpen.h), the batch (posix/UringBatch.h) and the views (posix/Views.h).
//
// Owner: none; no state. Any thread may call these at any time.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>

// The open flags of every file the layer reads: read-only, non-blocking, close-on-exec, never a
// controlling terminal.
constexpr int kOpenFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// A file of at most this many bytes is read into memory, which is cheaper than a mapping, its page
// fault and its unmapping (bench/FileAccessBench.cpp); a larger one is mapped.
constexpr std::size_t kReadLimit = 64 * 1024;

// Reads all length bytes of fd from offset on into buffer; false, with errno set, when it cannot,
// EIO for a file that ended sooner: the bytes that are not there are never shown as zeros.
bool ReadWhole(int fd, unsigned char* buffer, std::size_t length, std::uint64_t offset = 0);

// Describes fd, just opened by name, into status: 0 when it is a regular file, else why not (the
// fstat's errno, or ENODEV when the name was replaced by something else since the directory was
// read, so it is not the file the name stood for).
int DescribeOpened(int fd, struct stat& status);

// Out of descriptors or memory: the machine's reasons, after which the same open may well succeed.
bool IsShortageErrno(int error);
