// FILETIME arithmetic for the POSIX layer, in one place: the search turns the file system's times
// into FILETIMEs by it, and the time conversions read them back by it, so both draw the same line.
//
// Owner: none; no state. Any thread may call these at any time.
//
// A FILETIME counts 100 ns ticks since 1601-01-01 00:00 UTC. Windows refuses every time from 2^63
// ticks on (30828-09-14 02:48:05.4775808 UTC): that bound holds for both directions here, so any
// time of a file is either listed or refused, and refused the same way whatever side of the bound
// its second falls on.
#pragma once

#include <time.h>

#include <cstdint>

#include "platform/win32.h"

constexpr std::uint64_t kTicksPerSecond = 10'000'000;
// 1601-01-01 to 1970-01-01: 369 years, 89 of them leap.
constexpr std::int64_t kUnixEpochInFileTimeSeconds = 11'644'473'600;
constexpr std::uint64_t kFirstRefusedTicks = std::uint64_t{1} << 63;

inline std::uint64_t TicksOf(const FILETIME& time) {
    return (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

inline FILETIME FileTimeOfTicks(std::uint64_t ticks) {
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// A time of the file system as a FILETIME. A time before 1601 or from kFirstRefusedTicks on
// becomes the largest FILETIME, which the conversions refuse, so it is never shown as some other
// date; the sum is never formed where it could overflow.
inline FILETIME FileTimeOf(const struct timespec& time) {
    constexpr std::int64_t kLastSecond =
        static_cast<std::int64_t>((kFirstRefusedTicks - 1) / kTicksPerSecond) - kUnixEpochInFileTimeSeconds;
    std::uint64_t ticks = UINT64_MAX;
    if (time.tv_sec >= -kUnixEpochInFileTimeSeconds && time.tv_sec <= kLastSecond) {
        ticks = static_cast<std::uint64_t>(time.tv_sec + kUnixEpochInFileTimeSeconds) * kTicksPerSecond +
                static_cast<std::uint64_t>(time.tv_nsec / 100);
        // The last second is cut in two by the bound.
        if (ticks >= kFirstRefusedTicks) ticks = UINT64_MAX;
    }
    return FileTimeOfTicks(ticks);
}
