// Last-write times at and past the ends of what a FILETIME holds: the layer refuses them rather
// than show some other date, and never overflows on the way.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/win32.h"
#include "support/FileTimeTicks.h"
#include "support/ScopedTimeZone.h"

namespace {

TEST(FileTimeLimitsTest, LocalTimeNeverLeavesTheRange) {
    // Columns: zone, its offset east of UTC in seconds.
    const struct {
        const char* zone;
        std::int64_t east;
    } zones[] = {{"UTC-9", 9 * 3600}, {"UTC+5", -5 * 3600}, {"UTC", 0}};
    for (const auto& z : zones) {
        SCOPED_TRACE(z.zone);
        ScopedTimeZone zone(z.zone);
        const std::uint64_t distance = static_cast<std::uint64_t>(z.east < 0 ? -z.east : z.east) * kTicksPerSecond;
        // The first and the last time that have a local time in this zone.
        const std::uint64_t lowest = z.east < 0 ? distance : 0;
        const std::uint64_t highest = kFirstRefusedTicks - 1 - (z.east > 0 ? distance : 0);
        FILETIME local{};
        SYSTEMTIME fields{};
        for (std::uint64_t ticks : {lowest, highest}) {
            FILETIME t = MakeFileTime(ticks);
            ASSERT_TRUE(FileTimeToLocalFileTime(&t, &local)) << ticks;
            EXPECT_EQ(TicksOf(local), ticks + static_cast<std::uint64_t>(z.east) * kTicksPerSecond);
            EXPECT_TRUE(FileTimeToSystemTime(&local, &fields));
        }
        EXPECT_EQ(fields.wYear, 30828);  // the last year a FILETIME reaches
        const std::uint64_t refused[] = {kFirstRefusedTicks, UINT64_MAX, highest + 1};
        for (std::uint64_t ticks : refused) {
            if (ticks == kFirstRefusedTicks && z.east > 0) continue;  // highest + 1 below covers it
            FILETIME t = MakeFileTime(ticks);
            SetLastError(0);
            EXPECT_FALSE(FileTimeToLocalFileTime(&t, &local)) << ticks;
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(EINVAL));
        }
        if (lowest > 0) {
            FILETIME t = MakeFileTime(lowest - 1);
            EXPECT_FALSE(FileTimeToLocalFileTime(&t, &local));
        }
    }
}

// A directory whose file system keeps any time a file is given, or empty when there is none.
std::filesystem::path FullRangeDirectory() {
    char name[] = "/dev/shm/vorsum-times-XXXXXX";
    if (mkdtemp(name) == nullptr) return {};
    return name;
}

TEST(FileTimeLimitsTest, TimesOutsideAFileTimeAreRefusedByBothConversions) {
    const std::filesystem::path dir = FullRangeDirectory();
    if (dir.empty()) GTEST_SKIP() << "no /dev/shm to keep times before 1601";
    ScopedTimeZone zone("UTC");
    // Columns: seconds since 1970 and nanoseconds (before 1601, past the last FILETIME; the first
    // moment a FILETIME holds, the last whole second, the last tick 2^63 - 1 at .4775807 s of that
    // second, and the first refused tick 2^63 a tick later), whether it is shown.
    const struct {
        std::int64_t seconds;
        long nanoseconds;
        bool shown;
    } cases[] = {{-kSecondsFrom1601To1970 - 1, 0, false}, {-kSecondsFrom1601To1970 - 1, 999'999'999, false},
                 {-12'000'000'000, 0, false},            {kLastFileTimeSecond + 1, 0, false},
                 {1'000'000'000'000, 0, false},          {-kSecondsFrom1601To1970, 0, true},
                 {kLastFileTimeSecond - 1, 0, true},      {kLastFileTimeSecond, 0, true},
                 {kLastFileTimeSecond, 477'580'700, true}, {kLastFileTimeSecond, 477'580'800, false},
                 {kLastFileTimeSecond, 999'999'999, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.seconds) + " s " + std::to_string(c.nanoseconds) + " ns");
        const auto file = dir / "file";
        const int fd = creat(file.c_str(), 0644);
        ASSERT_GE(fd, 0);
        close(fd);
        const timespec times[2] = {{c.seconds, c.nanoseconds}, {c.seconds, c.nanoseconds}};
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        struct stat status {};
        ASSERT_EQ(stat(file.c_str(), &status), 0);
        if (status.st_mtim.tv_sec != c.seconds || status.st_mtim.tv_nsec != c.nanoseconds) {
            std::filesystem::remove_all(dir);
            GTEST_SKIP() << "the file system of /dev/shm does not keep such times";
        }
        WIN32_FIND_DATAA entry{};
        HANDLE search = FindFirstFileA((dir / "file").c_str(), &entry);
        ASSERT_NE(search, INVALID_HANDLE_VALUE);
        FindClose(search);
        FILETIME local{};
        SYSTEMTIME fields{};
        EXPECT_EQ(FileTimeToLocalFileTime(&entry.ftLastWriteTime, &local) != FALSE, c.shown);
        EXPECT_EQ(FileTimeToSystemTime(&entry.ftLastWriteTime, &fields) != FALSE, c.shown);
        if (c.shown) {
            EXPECT_TRUE(fields.wYear == 1601 || fields.wYear == 30828) << fields.wYear;
            EXPECT_EQ(TicksOf(entry.ftLastWriteTime), TicksOfUnixSeconds(c.seconds) + static_cast<std::uint64_t>(c.nanoseconds / 100));
        }
        std::filesystem::remove(file);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
