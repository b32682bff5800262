// Keep this file to this one definition: a test build's own clock replaces it at link time.
#include "platform/Clock.h"

#include "platform/win32.h"

std::uint64_t MonotonicMilliseconds() { return GetTickCount64(); }
