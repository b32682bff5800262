// The views MapViewOfFile hands out. The view guard asks it which views can fault and whether a
// mapped file still holds them.
//
// Owner: the process's one table of views, as Win32 keeps the views of an address space per
// process; guarded, so that views of different files may be made and given back from different
// threads at once. Each view holds what its bytes live in: its file while mapped, a buffer of its
// own when read, the read-ahead whose bytes it shows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/posix/OpenFile.h"

// How many views may be held at once, all threads together.
constexpr int kMaxViews = 64;

// A view of length bytes (at least 1) of file from offset on, a multiple of the page size: the
// bytes the read-ahead read when the view starts the file and they are still there, else read into
// a buffer of the view's own when there are at most kReadLimit, else mapped read-only. A view holds
// file, or what holds its bytes, until it is released, so the caller may close its handles first.
// Null, with errno set, when it cannot be made (ENOMEM: every slot of the table is taken).
const void* OpenView(FileHandle* file, std::uint64_t offset, std::size_t length);

// Gives back a view that OpenView made; false, with errno set, when munmap fails or base is no
// such view (EINVAL).
bool ReleaseView(const void* base);

// True when view is a copy in memory (read, or read ahead): it cannot fault, so it needs no guard.
bool ViewIsCopy(const void* view);

// For a mapped view of length bytes: true when its file, by the descriptor it was mapped from,
// still holds them, up to the view's end (a file cut inside its last page reads as zeros without
// a fault), and for anything the layer did not map. False, with errno set, when it does not or
// cannot be told.
bool ViewStillBacked(const void* view, std::size_t length);
