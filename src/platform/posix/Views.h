// The views MapViewOfFile hands out: the table of them, and the one buffer small files are read
// into. The view guard asks it which views can fault and whether a mapped file still holds them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/posix/Handles.h"

// A file of at most this many bytes is read into the layer's buffer, which is cheaper than a
// mapping, its page fault and its unmapping (bench/FileAccessBench.cpp); a larger one is mapped.
constexpr std::size_t kReadLimit = 64 * 1024;

// Reads all length bytes of fd from offset on into buffer; false, with errno set, when it cannot,
// EIO for a file that ended sooner: the bytes that are not there are never shown as zeros.
bool ReadWhole(int fd, unsigned char* buffer, std::size_t length, std::uint64_t offset = 0);

// A view of length bytes (at least 1) of file from offset on, a multiple of the page size: the
// bytes the walk's batch read ahead when the view starts the file and they are still there, else
// read into the layer's buffer when there are at most kReadLimit and the buffer is free, else
// mapped read-only. A mapped view holds file until it is released, so the caller may close its
// handles first. Null, with errno set, when it cannot be made (ENOMEM: every slot of the table is
// taken).
const void* OpenView(FileHandle* file, std::uint64_t offset, std::size_t length);

// Gives back a view that OpenView made; false, with errno set, when munmap fails or base is no
// such view (EINVAL).
bool ReleaseView(const void* base);

// True when view is a copy read into the layer's buffer or the batch's arena: it cannot fault, so
// it needs no guard.
bool ViewIsCopy(const void* view);

// True while a view of bytes the walk's batch read ahead is held: the batch must not fill its
// arena again until it is released.
bool BatchedViewHeld();

// For a mapped view of length bytes: true when its file, by the descriptor it was mapped from,
// still holds them, up to the view's end (a file cut inside its last page reads as zeros without
// a fault), and for anything the layer did not map. False, with errno set, when it does not or
// cannot be told.
bool ViewStillBacked(const void* view, std::size_t length);
