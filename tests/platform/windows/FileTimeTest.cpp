// The real FileTimeToSystemTime, as the Windows build calls it: the contract the POSIX layer
// imitates, checked where Win32 itself (Wine) answers.
#include "platform/win32.h"

#include <cstdint>

#include <gtest/gtest.h>

#include "support/FileTimeSplit.h"

namespace {

// Columns: ticks; year, month, day, day of week (0 = Sunday), hour, minute, second, milliseconds.
// Expected fields from `date -u -d @<ticks / 10^7 - 11644473600> '+%F %T %a'`.
const SplitCase kSplitCases[] = {
    {0ull, 1601, 1, 1, 1, 0, 0, 0, 0},                         // the epoch, a Monday
    {9999ull, 1601, 1, 1, 1, 0, 0, 0, 0},                      // below a millisecond
    {116444736000000000ull, 1970, 1, 1, 4, 0, 0, 0, 0},        // the Unix epoch, a Thursday
    {125963012967890000ull, 2000, 2, 29, 2, 12, 34, 56, 789},  // a leap day by the 400 rule
    {117000000000000000ull, 1971, 10, 5, 2, 16, 0, 0, 0},      // 55526400 s after 1970
    {0x7FFFFFFFFFFFFFFFull, 30828, 9, 14, 4, 2, 48, 5, 477},   // the last time Win32 splits
};

TEST(Win32FileTimeToSystemTimeTest, SplitsIntoGregorianFields) {
    ExpectSplits(kSplitCases);
}

TEST(Win32FileTimeToSystemTimeTest, RefusesValuesFromTwoToTheSixtyThreeOn) {
    for (std::uint64_t ticks : {0x8000000000000000ull, 0xFFFFFFFFFFFFFFFFull}) {
        FILETIME ft = MakeFileTime(ticks);
        SYSTEMTIME st{};
        EXPECT_EQ(FileTimeToSystemTime(&ft, &st), FALSE) << "ticks " << ticks;
    }
}

}  // namespace
