// The time that only goes forward, for how long a run has lasted.
#pragma once

#include <cstdint>

// Milliseconds from some fixed moment, never going back. The POSIX half is in posix/Clock.cpp, the
// Windows half in windows/Clock.cpp; each is alone in its object file, so that a test build can
// link a clock of its own in front of the library.
std::uint64_t MonotonicMilliseconds();
