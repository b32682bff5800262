// Last-write times at and past the ends of what a FILETIME holds: the layer refuses them rather
// than show some other date, and never overflows on the way.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/win32.h"

namespace {

constexpr std::uint64_t kTicksPerSecond = 10'000'000;
constexpr std::uint64_t kFirstRefused = std::uint64_t{1} << 63;
constexpr std::int64_t kSecondsBefore1970 = 11'644'473'600;  // 1601-01-01 to 1970-01-01

FILETIME At(std::uint64_t ticks) { return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)}; }

std::uint64_t TicksOf(const FILETIME& t) { return (std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime; }

// Runs with TZ set to zone, and puts the old one back.
class ZoneTest : public testing::Test {
protected:
    void Zone(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }
    void SetUp() override {
        const char* old = std::getenv("TZ");
        hadZone = old != nullptr;
        if (hadZone) oldZone = old;
    }
    void TearDown() override {
        if (hadZone) setenv("TZ", oldZone.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    bool hadZone = false;
    std::string oldZone;
};

using FileTimeLimitsTest = ZoneTest;

TEST_F(FileTimeLimitsTest, LocalTimeNeverLeavesTheRange) {
    // Columns: zone, its offset east of UTC in seconds.
    const struct {
        const char* zone;
        std::int64_t east;
    } zones[] = {{"UTC-9", 9 * 3600}, {"UTC+5", -5 * 3600}, {"UTC", 0}};
    for (const auto& z : zones) {
        SCOPED_TRACE(z.zone);
        Zone(z.zone);
        const std::uint64_t distance = static_cast<std::uint64_t>(z.east < 0 ? -z.east : z.east) * kTicksPerSecond;
        // The first and the last time that have a local time in this zone.
        const std::uint64_t lowest = z.east < 0 ? distance : 0;
        const std::uint64_t highest = kFirstRefused - 1 - (z.east > 0 ? distance : 0);
        FILETIME local{};
        SYSTEMTIME fields{};
        for (std::uint64_t ticks : {lowest, highest}) {
            FILETIME t = At(ticks);
            ASSERT_TRUE(FileTimeToLocalFileTime(&t, &local)) << ticks;
            EXPECT_EQ(TicksOf(local), ticks + static_cast<std::uint64_t>(z.east) * kTicksPerSecond);
            EXPECT_TRUE(FileTimeToSystemTime(&local, &fields));
        }
        EXPECT_EQ(fields.wYear, 30828);  // the last year a FILETIME reaches
        const std::uint64_t refused[] = {kFirstRefused, UINT64_MAX, highest + 1};
        for (std::uint64_t ticks : refused) {
            if (ticks == kFirstRefused && z.east > 0) continue;  // highest + 1 below covers it
            FILETIME t = At(ticks);
            SetLastError(0);
            EXPECT_FALSE(FileTimeToLocalFileTime(&t, &local)) << ticks;
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(EINVAL));
        }
        if (lowest > 0) {
            FILETIME t = At(lowest - 1);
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

TEST_F(FileTimeLimitsTest, TimesOutsideAFileTimeAreRefusedByBothConversions) {
    const std::filesystem::path dir = FullRangeDirectory();
    if (dir.empty()) GTEST_SKIP() << "no /dev/shm to keep times before 1601";
    Zone("UTC");
    // Columns: seconds since 1970 (before 1601, past the last FILETIME; then the first second
    // and the last whole second a FILETIME holds, which are shown), whether it is shown.
    const std::int64_t lastSecond = static_cast<std::int64_t>((kFirstRefused - 1) / kTicksPerSecond) - kSecondsBefore1970;
    const struct {
        std::int64_t seconds;
        bool shown;
    } cases[] = {{-kSecondsBefore1970 - 1, false}, {-12'000'000'000, false}, {lastSecond + 1, false},
                 {1'000'000'000'000, false}, {-kSecondsBefore1970, true}, {lastSecond - 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        const auto file = dir / "file";
        ASSERT_GE(creat(file.c_str(), 0644), 0);
        const timespec times[2] = {{c.seconds, 0}, {c.seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        struct stat status {};
        ASSERT_EQ(stat(file.c_str(), &status), 0);
        if (status.st_mtim.tv_sec != c.seconds) {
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
        }
        std::filesystem::remove(file);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
