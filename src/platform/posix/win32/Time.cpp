// FileTimeToLocalFileTime and FileTimeToSystemTime over the C library's local time and <chrono>.
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/FaultSeam.h"
#include "platform/ErrnoKeeper.h"
#include "platform/posix/FileTimes.h"
#include "platform/win32.h"

namespace {

constexpr std::uint64_t kTicksPerDay = kTicksPerSecond * 86'400;

// TZ values up to this long (its terminator and a mark included) keep the offset they gave.
constexpr std::size_t kZoneKept = 128;

BOOL Refuse() {
    SetLastError(EINVAL);
    return FALSE;
}

}  // namespace

BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime) {
    ErrnoKeeper keep;
    if (fileTime == nullptr || localFileTime == nullptr) return Refuse();
    const std::uint64_t ticks = TicksOf(*fileTime);
    if (ticks >= kFirstRefusedTicks) return Refuse();

    // The offset in force now applies to every time, whatever its own date. It is looked up
    // once a second on each thread, and again whenever TZ changes: a listing converts a time for
    // every line.
    const std::time_t now = std::time(nullptr);
    thread_local std::time_t offsetAt = -1;
    thread_local long offsetSeconds = 0;
    thread_local char zoneOfOffset[kZoneKept] = {};
    const char* zone = std::getenv("TZ");
    const bool zoneKept = zone == nullptr || std::strlen(zone) + 1 < sizeof zoneOfOffset;
    const char* zoneText = zone == nullptr ? "" : zone;
    // Kept as a mark (unset or set), then the value.
    const char mark = zone == nullptr ? 'u' : 's';
    const bool sameZone = zoneKept && zoneOfOffset[0] == mark && std::strcmp(zoneOfOffset + 1, zoneText) == 0;
    if (now != offsetAt || now == -1 || !sameZone) {
        std::tm local{};
        if (localtime_r(&now, &local) == nullptr) {
            offsetAt = -1;
            SetLastError(errno);
            return FALSE;
        }
        offsetSeconds = local.tm_gmtoff;
        offsetAt = zoneKept ? now : -1;
        if (zoneKept) {
            zoneOfOffset[0] = mark;
            std::strcpy(zoneOfOffset + 1, zoneText);
        }
    }
    // A time closer to either end of the range than the offset has no local time: refused, and
    // the sum is never formed where it would overflow.
    const std::int64_t offset = std::int64_t{offsetSeconds} * std::int64_t{kTicksPerSecond};
    const auto distance = static_cast<std::uint64_t>(offset < 0 ? -offset : offset);
    if (offset < 0 ? ticks < distance : ticks >= kFirstRefusedTicks - distance) return Refuse();
    const std::uint64_t shifted = offset < 0 ? ticks - distance : ticks + distance;
    *localFileTime = FileTimeOfTicks(shifted);
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime) {
    ErrnoKeeper keep;
    if (fileTime == nullptr || systemTime == nullptr) return Refuse();
    const std::uint64_t ticks = TicksOf(*fileTime);
    // Every time the local conversion yields is one this accepts: only the test build fails here.
    if (ticks >= kFirstRefusedTicks || FaultInjected(FaultPoint::SystemTime)) return Refuse();

    using namespace std::chrono;
    constexpr sys_days epoch = year{1601} / January / 1;  // proleptic Gregorian
    static_assert(sys_days{} - epoch == days{kUnixEpochInFileTimeSeconds / 86'400});
    const sys_days day = epoch + days{static_cast<int>(ticks / kTicksPerDay)};
    const year_month_day date{day};
    const std::uint64_t ticksOfDay = ticks % kTicksPerDay;
    const std::uint64_t secondOfDay = ticksOfDay / kTicksPerSecond;

    systemTime->wYear = static_cast<WORD>(static_cast<int>(date.year()));
    systemTime->wMonth = static_cast<WORD>(static_cast<unsigned>(date.month()));
    systemTime->wDayOfWeek = static_cast<WORD>(weekday{day}.c_encoding());
    systemTime->wDay = static_cast<WORD>(static_cast<unsigned>(date.day()));
    systemTime->wHour = static_cast<WORD>(secondOfDay / 3600);
    systemTime->wMinute = static_cast<WORD>(secondOfDay / 60 % 60);
    systemTime->wSecond = static_cast<WORD>(secondOfDay % 60);
    systemTime->wMilliseconds = static_cast<WORD>(ticksOfDay % kTicksPerSecond / 10'000);
    return TRUE;
}
