// FileTimeToSystemTime checked against a table of cases: the POSIX layer's and the real Win32
// call's tests share the form, each with its own table.
#pragma once

#include <cstdint>
#include <span>

#include <gtest/gtest.h>

#include "platform/win32.h"
#include "support/FileTimeTicks.h"

struct SplitCase {
    std::uint64_t ticks;
    WORD year, month, day, dayOfWeek, hour, minute, second, milliseconds;
};

// Every case splits, into exactly its fields.
inline void ExpectSplits(std::span<const SplitCase> cases) {
    for (const auto& c : cases) {
        FILETIME ft = MakeFileTime(c.ticks);
        SYSTEMTIME st{};
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &st)) << "ticks " << c.ticks;
        EXPECT_EQ(st.wYear, c.year) << "ticks " << c.ticks;
        EXPECT_EQ(st.wMonth, c.month) << "ticks " << c.ticks;
        EXPECT_EQ(st.wDay, c.day) << "ticks " << c.ticks;
        EXPECT_EQ(st.wDayOfWeek, c.dayOfWeek) << "ticks " << c.ticks;
        EXPECT_EQ(st.wHour, c.hour) << "ticks " << c.ticks;
        EXPECT_EQ(st.wMinute, c.minute) << "ticks " << c.ticks;
        EXPECT_EQ(st.wSecond, c.second) << "ticks " << c.ticks;
        EXPECT_EQ(st.wMilliseconds, c.milliseconds) << "ticks " << c.ticks;
    }
}
