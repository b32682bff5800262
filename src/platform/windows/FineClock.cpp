#include "platform/FineClock.h"

#include "platform/win32.h"

std::uint64_t MonotonicMicroseconds() {
    // The counter's frequency is fixed at boot.
    static const std::uint64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<std::uint64_t>(f.QuadPart);
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const std::uint64_t ticks = static_cast<std::uint64_t>(now.QuadPart);
    return ticks / frequency * 1'000'000u + ticks % frequency * 1'000'000u / frequency;
}
