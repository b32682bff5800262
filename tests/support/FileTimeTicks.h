// FILETIME arithmetic: 100-nanosecond ticks since 1601-01-01 00:00 UTC, in two 32-bit halves.
#pragma once

#include <cstdint>

#include "platform/win32.h"

inline constexpr std::uint64_t kTicksPerSecond = 10'000'000;
// 1601-01-01 to 1970-01-01: 369 years, 89 of them leap, (369 * 365 + 89) * 86400 seconds.
inline constexpr std::int64_t kSecondsFrom1601To1970 = 11'644'473'600;
inline constexpr std::uint64_t kUnixEpochTicks = kSecondsFrom1601To1970 * kTicksPerSecond;
// Win32 refuses every time from 2^63 ticks on.
inline constexpr std::uint64_t kFirstRefusedTicks = std::uint64_t{1} << 63;
// The last whole second a FILETIME holds, in seconds since 1970: 30828-09-14 02:48:05 UTC.
inline constexpr std::int64_t kLastFileTimeSecond =
    static_cast<std::int64_t>((kFirstRefusedTicks - 1) / kTicksPerSecond) - kSecondsFrom1601To1970;
static_assert(kLastFileTimeSecond == 910'692'730'085, "date -u -d @910692730085 gives 30828-09-14 02:48:05");

// The ticks of a moment given in seconds since 1970 (from 1601 on).
inline constexpr std::uint64_t TicksOfUnixSeconds(std::int64_t seconds) {
    return static_cast<std::uint64_t>(seconds + kSecondsFrom1601To1970) * kTicksPerSecond;
}

inline FILETIME MakeFileTime(std::uint64_t ticks) {
    return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

inline std::uint64_t TicksOf(const FILETIME& time) {
    return (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}
