// A finer clock than platform/Clock.h, for timing single reads: how long a device takes to give
// bytes is a matter of microseconds. Alone in its object file on each build, as the coarse clock is.
#pragma once

#include <cstdint>

// Microseconds from some fixed moment, never going back.
std::uint64_t MonotonicMicroseconds();
