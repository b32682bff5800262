// How much of a file one view maps: a file larger than that is read through views in turn.
#pragma once

#include <cstdint>

// The most bytes one view maps, a multiple of the allocation granularity. A test build of the tool
// may define its own, smaller span; the program's is in ViewSpan.cpp.
std::uint64_t ViewSpan();

// The span of the views a file is read through a window at a time (walk/ReadStage.h), at most
// ViewSpan. On POSIX a view that small is read with one pread, so each view is one window; on
// Windows each view is a mapping of its own, dear to make (under Wine a call to its server), so
// one view gives several windows.
std::uint64_t WindowedViewSpan();

// How many views all threads together may hold at once.
constexpr int kViewsAtOnce = 256;

// The address space the views of all threads at once may take: the threads that each hold a view
// must fit in it; UINT64_MAX where that bounds nothing. In ViewRoom.cpp, apart from the span that test builds replace.
std::uint64_t ViewRoom();
