// FILETIME (100-nanosecond intervals since 1601-01-01 00:00 UTC) into calendar fields, and the
// shift to local time by the offset that holds at the moment of the run.
#include "platform/win32.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "support/FileTimeSplit.h"
#include "support/FileTimeTicks.h"
#include "support/OffsetNow.h"
#include "support/ScopedTimeZone.h"

namespace {

// Columns: ticks; year, month, day, day of week (0 = Sunday), hour, minute, second, milliseconds.
// Expected fields come from `date -u -d @<ticks / 10^7 - 11644473600> '+%F %T %a'`; the ticks are
// (unix seconds + 11644473600) * 10^7 + milliseconds * 10^4.
const SplitCase kSplitCases[] = {
    {0ull, 1601, 1, 1, 1, 0, 0, 0, 0},                           // the epoch, a Monday
    {9999ull, 1601, 1, 1, 1, 0, 0, 0, 0},                        // 999.9 us: below a millisecond
    {10000ull, 1601, 1, 1, 1, 0, 0, 0, 1},                       // one millisecond
    {315359990000000ull, 1601, 12, 31, 1, 23, 59, 59, 0},        // end of the first year (not leap)
    {94405823999990000ull, 1900, 2, 28, 3, 23, 59, 59, 999},     // 1900 is not a leap year...
    {94405824000000000ull, 1900, 3, 1, 4, 0, 0, 0, 0},           // ...so March follows Feb 28
    {116444735990000000ull, 1969, 12, 31, 3, 23, 59, 59, 0},     // one second before 1970
    {116444736000000000ull, 1970, 1, 1, 4, 0, 0, 0, 0},          // the Unix epoch, a Thursday
    {125963012967890000ull, 2000, 2, 29, 2, 12, 34, 56, 789},    // 2000 is a leap year (400 rule)
    {133537247999990000ull, 2024, 2, 29, 4, 23, 59, 59, 999},    // a leap day in the 2020s
    {137919572480000000ull, 2038, 1, 19, 2, 3, 14, 8, 0},        // 2^31 s: past 32-bit time_t
    {157519296000000000ull, 2100, 2, 28, 0, 0, 0, 0, 0},         // 2100 is not a leap year...
    {157520160000000000ull, 2100, 3, 1, 1, 0, 0, 0, 0},          // ...so March follows Feb 28
    {252190588280000000ull, 2400, 2, 29, 2, 6, 7, 8, 0},         // 2400 is
    // 2^63 - 1: 922337203685.4775807 s after 1601, unix 910692730085.
    {0x7FFFFFFFFFFFFFFFull, 30828, 9, 14, 4, 2, 48, 5, 477},
};

TEST(FileTimeToSystemTimeTest, SplitsIntoProlepticGregorianFields) {
    ExpectSplits(kSplitCases);
}

TEST(FileTimeToSystemTimeTest, RefusesValuesFromTwoToTheSixtyThreeOn) {
    for (std::uint64_t ticks : {0x8000000000000000ull, 0x8000000000000001ull, 0xFFFFFFFFFFFFFFFFull}) {
        FILETIME ft = MakeFileTime(ticks);
        SYSTEMTIME st{};
        EXPECT_EQ(FileTimeToSystemTime(&ft, &st), FALSE) << "ticks " << ticks;
    }
}

bool ZoneInstalled(const char* name) {
    const char* dir = std::getenv("TZDIR");
    std::filesystem::path base = dir ? dir : "/usr/share/zoneinfo";
    return std::filesystem::exists(base / name);
}

// Local ticks for a UTC time, or nullopt when the call refuses.
std::optional<std::uint64_t> ToLocal(std::uint64_t utcTicks) {
    FILETIME utc = MakeFileTime(utcTicks);
    FILETIME local{};
    if (!FileTimeToLocalFileTime(&utc, &local)) return std::nullopt;
    return TicksOf(local);
}

constexpr std::uint64_t kJanuary2024 = TicksOfUnixSeconds(1705320000);  // 2024-01-15 12:00 UTC
constexpr std::uint64_t kJuly2024 = TicksOfUnixSeconds(1721044800);     // 2024-07-15 12:00 UTC

std::int64_t Shift(std::uint64_t utcTicks, std::uint64_t localTicks) {
    return static_cast<std::int64_t>(localTicks - utcTicks);
}

struct FixedZoneCase {
    const char* zone;
    std::int64_t offsetSeconds;  // east of UTC
};

// Columns: POSIX TZ value without daylight-saving rules, its fixed offset east of UTC.
const FixedZoneCase kFixedZones[] = {
    {"UTC0", 0},
    {"<+0545>-5:45", 5 * 3600 + 45 * 60},
    {"<-03>3", -3 * 3600},
    {"<+14>-14", 14 * 3600},
    {"<-0930>9:30", -(9 * 3600 + 30 * 60)},
};

TEST(FileTimeToLocalFileTimeTest, FixedZonesShiftByTheirOffset) {
    for (const auto& z : kFixedZones) {
        ScopedTimeZone tz(z.zone);
        for (std::uint64_t utc : {kJanuary2024, kJuly2024, kUnixEpochTicks}) {
            auto local = ToLocal(utc);
            ASSERT_TRUE(local.has_value()) << z.zone;
            EXPECT_EQ(Shift(utc, *local), z.offsetSeconds * static_cast<std::int64_t>(kTicksPerSecond))
                << z.zone << " at ticks " << utc;
        }
    }
}

TEST(FileTimeToLocalFileTimeTest, FortyFiveMinuteZoneGivesTheLocalClock) {
    ScopedTimeZone tz("<+0545>-5:45");
    // 2021-07-04 15:16:17 UTC is 21:01:17 at +05:45.
    auto local = ToLocal(TicksOfUnixSeconds(1625411777));
    ASSERT_TRUE(local.has_value());
    FILETIME ft = MakeFileTime(*local);
    SYSTEMTIME st{};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
    EXPECT_EQ(st.wYear, 2021);
    EXPECT_EQ(st.wMonth, 7);
    EXPECT_EQ(st.wDay, 4);
    EXPECT_EQ(st.wHour, 21);
    EXPECT_EQ(st.wMinute, 1);
    EXPECT_EQ(st.wSecond, 17);
}

// A zone with daylight saving: a January and a July time get the same shift, the one of now.
void ExpectOffsetOfNowForAnyDate(const char* zone) {
    ScopedTimeZone tz(zone);
    auto expected = OffsetNowFromDate(zone);
    if (!expected) GTEST_SKIP() << "cannot run `date +%z` to learn the offset of now in " << zone;
    auto winter = ToLocal(kJanuary2024);
    auto summer = ToLocal(kJuly2024);
    ASSERT_TRUE(winter.has_value()) << zone;
    ASSERT_TRUE(summer.has_value()) << zone;
    EXPECT_EQ(Shift(kJanuary2024, *winter), Shift(kJuly2024, *summer))
        << zone << ": the offset of now applies to every date, DST or not";
    EXPECT_EQ(Shift(kJanuary2024, *winter), *expected * static_cast<std::int64_t>(kTicksPerSecond))
        << zone << ": `date +%z` gives " << *expected << " s for now";
}

TEST(FileTimeToLocalFileTimeTest, PosixRuleZoneUsesTheOffsetOfNow) {
    ExpectOffsetOfNowForAnyDate("CET-1CEST,M3.5.0,M10.5.0/3");
}

TEST(FileTimeToLocalFileTimeTest, SouthernRuleZoneUsesTheOffsetOfNow) {
    // Daylight saving in the other half of the year.
    ExpectOffsetOfNowForAnyDate("AEST-10AEDT,M10.1.0,M4.1.0/3");
}

TEST(FileTimeToLocalFileTimeTest, NamedZoneWithDaylightSavingUsesTheOffsetOfNow) {
    if (!ZoneInstalled("Europe/Berlin")) GTEST_SKIP() << "tzdata has no Europe/Berlin: install tzdata";
    ExpectOffsetOfNowForAnyDate("Europe/Berlin");
}

TEST(FileTimeToLocalFileTimeTest, NamedFortyFiveMinuteZone) {
    if (!ZoneInstalled("Asia/Kathmandu")) GTEST_SKIP() << "tzdata has no Asia/Kathmandu: install tzdata";
    ScopedTimeZone tz("Asia/Kathmandu");  // +05:45 since 1986, no daylight saving
    for (std::uint64_t utc : {kJanuary2024, kJuly2024}) {
        auto local = ToLocal(utc);
        ASSERT_TRUE(local.has_value());
        EXPECT_EQ(Shift(utc, *local), (5 * 3600 + 45 * 60) * static_cast<std::int64_t>(kTicksPerSecond));
    }
}

TEST(FileTimeToLocalFileTimeTest, RefusesInputsAndResultsOutsideTheRange) {
    {
        ScopedTimeZone tz("UTC0");
        EXPECT_EQ(ToLocal(0x7FFFFFFFFFFFFFFFull), std::optional<std::uint64_t>(0x7FFFFFFFFFFFFFFFull));
        EXPECT_EQ(ToLocal(0), std::optional<std::uint64_t>(0));
        EXPECT_FALSE(ToLocal(0x8000000000000000ull).has_value());
        EXPECT_FALSE(ToLocal(0xFFFFFFFFFFFFFFFFull).has_value());
    }
    {
        // East of UTC: the largest time would pass 2^63.
        ScopedTimeZone tz("<+01>-1");
        EXPECT_FALSE(ToLocal(0x7FFFFFFFFFFFFFFFull).has_value());
        EXPECT_EQ(ToLocal(0), std::optional<std::uint64_t>(3600 * kTicksPerSecond));
    }
    {
        // West of UTC: the epoch itself would go negative.
        ScopedTimeZone tz("<-01>1");
        EXPECT_FALSE(ToLocal(0).has_value());
        EXPECT_FALSE(ToLocal(3600 * kTicksPerSecond - 1).has_value());
        EXPECT_EQ(ToLocal(3600 * kTicksPerSecond), std::optional<std::uint64_t>(0));
        EXPECT_EQ(ToLocal(0x7FFFFFFFFFFFFFFFull),
                  std::optional<std::uint64_t>(0x7FFFFFFFFFFFFFFFull - 3600 * kTicksPerSecond));
    }
}

}  // namespace
