// How many threads digest files at once.
#pragma once

#include <cstdint>

#include "walk/WalkPolicy.h"

// VORSUM_THREADS=N (1 to kMostWorkers; anything else is not a count and is ignored), else the
// CPUs the process may run on, capped at kDefaultWorkers; never more than the address space
// holds views for (platform/ViewSpan.h). 1 is the walk on one thread.
int WorkerCount();

// The pieces of WorkerCount, apart for the tests: setting is VORSUM_THREADS's text or null,
// processors the CPUs the process may run on (0 when unknown), viewRoom the address space all
// views at once may take and viewSpan one view's most.
int WorkerCount(const char* setting, int processors, std::uint64_t viewRoom, std::uint64_t viewSpan);

// The walk's figures (walk/WalkPolicy.h), under the names the count's callers know.
constexpr int kDefaultWorkers = walkpolicy::kDefaultWorkers;
constexpr int kMostWorkers = walkpolicy::kMostWorkers;

// The files VORSUM_READERS (setting) asks to be read at once from a device, 1 to kMostWorkers;
// 0 when it asks for none, or for what cannot be had: then the walk learns it.
int ReaderCount(const char* setting);
// From the environment.
int ReaderCount();
