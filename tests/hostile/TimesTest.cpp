// A last-write time that has no calendar date ends the listing with -5 at that file, after the
// lines before it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "HostileTest.h"
#include "support/FileTimeTicks.h"

namespace {

namespace fs = std::filesystem;

// A directory on /dev/shm: tmpfs keeps any time it is given, where ext4 clamps to 1901..2446.
class ShmDir {
public:
    ShmDir() {
        char name[] = "/dev/shm/vorsum-times-XXXXXX";
        if (mkdtemp(name) != nullptr) path = name;
    }
    ~ShmDir() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
    fs::path path;
};

// Makes name with its last-write time seconds after 1970 (before when negative); false when the
// file system does not keep that time.
bool MakeFileAt(const fs::path& dir, const std::string& name, std::int64_t seconds) {
    const auto file = dir / name;
    const int fd = creat(file.c_str(), 0644);
    if (fd < 0 || write(fd, "abc", 3) != 3) return false;
    close(fd);
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    struct stat status {};
    return utimensat(AT_FDCWD, file.c_str(), times, 0) == 0 && stat(file.c_str(), &status) == 0 &&
           status.st_mtim.tv_sec == seconds;
}

using TimesTest = HostileTest;

TEST_F(TimesTest, ATimeWithoutALocalDateEndsTheRunWithMinusFive) {
    // Columns: what, the time of b.file, the zone the run is in.
    const struct {
        const char* what;
        std::int64_t seconds;
        const char* zone;
    } cases[] = {
        {"before 1601", -12'000'000'000, "UTC"},
        {"one second before 1601", -kSecondsFrom1601To1970 - 1, "UTC"},
        {"past the last FILETIME", 1'000'000'000'000, "UTC"},
        {"no local time nine hours east of the last FILETIME", kLastFileTimeSecond - 3600, "UTC-9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ShmDir shm;
        if (shm.path.empty()) GTEST_SKIP() << "no /dev/shm";
        ASSERT_TRUE(MakeFileAt(shm.path, "a.file", 1'000'000'000));
        if (!MakeFileAt(shm.path, "b.file", c.seconds)) GTEST_SKIP() << "/dev/shm does not keep such times";
        ASSERT_TRUE(MakeFileAt(shm.path, "c.file", 1'000'000'000));

        RunOptions options;
        options.env = {{"TZ", c.zone}};
        ToolResult r = Run({}, shm.path, options);
        EXPECT_EQ(r.status, -5);
        const auto files = ParseListing(r.out);
        ASSERT_EQ(files.size(), 1u) << r.out;
        EXPECT_EQ(files[0].name, "a.file");
        EXPECT_EQ(r.err, Report(EINVAL));
    }
}

}  // namespace
