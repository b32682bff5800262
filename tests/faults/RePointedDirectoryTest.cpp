// The pattern's directory renamed away and another put in its place while the walk runs, with one
// thread and with workers: every line still shows the contents of the directory whose names were
// listed, for each file is opened once, relative to the directory the search read.
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Faults.h"
#include "InProcessRun.h"
#include "platform/posix/FileIo.h"
#include "support/Listing.h"
#include "support/OpensslDigests.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

namespace {

class RePointedDirectoryTest : public testing::TestWithParam<const char*> {};

TEST_P(RePointedDirectoryTest, NamesAndContentsComeFromOneDirectory) {
    const ScopedThreads threads(GetParam());
    // The swap waits for the first mapped view's read, which the lanes, reading windows small
    // enough to be copies, never make; they digest the same files, opened by the walk alike.
    const ScopedEnvironment engine("VORSUM_ENGINE", "scalar");
    TempDir dir;
    const auto walked = dir.Path() / "d";
    std::filesystem::create_directory(walked);
    // Large enough to be mapped, so that each read passes the view-read hook; more than one
    // read-ahead's worth of names.
    constexpr int kFiles = 80;
    std::vector<std::string> names;
    std::vector<std::string> contents;
    for (int i = 0; i < kFiles; ++i) {
        std::string name = "f";
        name += std::to_string(100 + i);
        name += ".bin";
        names.push_back(name);
        contents.push_back(std::string(kReadLimit + 1 + i, static_cast<char>('a' + i % 26)));
        dir.Write("d/" + names.back(), contents.back());
    }
    std::string why;
    const std::vector<std::string> expected = OpensslDigests(contents, why);
    ASSERT_EQ(expected.size(), contents.size()) << why;
    std::atomic<bool> swapped{false};
    ClearFaults();
    ActBeforeViewRead([&] {
        if (swapped.exchange(true)) return;
        std::filesystem::rename(walked, dir.Path() / "d.old");
        std::filesystem::create_directory(walked);
        for (const std::string& name : names) dir.Write("d/" + name, "other contents");
    });
    const InProcessResult r = RunInProcess({"d/*"}, dir.Path());
    ClearFaults();
    EXPECT_TRUE(swapped.load());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<ListingLine> lines = ParseListing(r.out);
    ASSERT_EQ(lines.size(), names.size()) << r.out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].name, names[i]);
        EXPECT_EQ(lines[i].size, contents[i].size()) << names[i];
        EXPECT_EQ(lines[i].digest, expected[i]) << names[i];
    }
    EXPECT_EQ(r.leaked, 0);
}

INSTANTIATE_TEST_SUITE_P(Threads, RePointedDirectoryTest, testing::Values("1", "8"));

}  // namespace
