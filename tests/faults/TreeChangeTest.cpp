// A tree changing while it is walked: right before the first file of a/ is read, m/ (still to come)
// is removed with everything in it, and a folder is added in z/, further on. With one thread and
// with workers, the run says nothing of what went: nothing on standard error, status 0, every file
// outside the removed folder listed, and every line right for the file it names. (Whether m/ was
// opened ahead, and z/new/ reached, is the walk's timing: one thread, here, passes m/ over and
// lists z/new/n.txt.)
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Faults.h"
#include "InProcessRun.h"
#include "support/Listing.h"
#include "support/OpensslDigests.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

class TreeChangeTest : public testing::TestWithParam<const char*> {};

TEST_P(TreeChangeTest, AFolderRemovedIsPassedOverAndOneAddedMayBeListed) {
    const ScopedThreads threads(GetParam());
    TempDir dir;
    // Below t/, by path: what each file holds. m/ goes during the walk; z/new/ comes.
    // a/ holds more files than the walk opens ahead of its reads, so that m/ is still to come when
    // the first of them is read.
    std::map<std::string, std::string> files = {{"z/last.txt", "last"}};
    for (int i = 0; i < 300; ++i) files["a/f" + std::to_string(100 + i)] = "a" + std::to_string(i);
    for (int i = 0; i < 20; ++i) files["m/f" + std::to_string(10 + i)] = std::string(100 + i, 'm');
    files["m/deeper/g.txt"] = "g";
    const std::map<std::string, std::string> added = {{"z/new/n.txt", "added"}};
    for (const auto& [path, bytes] : files) {
        fs::create_directories((dir.Path() / "t" / path).parent_path());
        dir.Write("t/" + path, bytes);
    }
    // The oracle's digest of every file that may be listed.
    std::vector<std::string> contents;
    for (const auto& [path, bytes] : files) contents.push_back(bytes);
    for (const auto& [path, bytes] : added) contents.push_back(bytes);
    std::string why;
    const std::vector<std::string> oracle = OpensslDigests(contents, why);
    ASSERT_EQ(oracle.size(), contents.size()) << why;
    std::map<std::string, std::pair<std::size_t, std::string>> expected;
    std::size_t at = 0;
    for (const auto& [path, bytes] : files) expected[path] = {bytes.size(), oracle[at++]};
    for (const auto& [path, bytes] : added) expected[path] = {bytes.size(), oracle[at++]};

    struct stat trigger;
    ASSERT_EQ(stat((dir.Path() / "t" / "a" / "f100").c_str(), &trigger), 0);
    std::atomic<bool> changed{false};
    ClearFaults();
    ActBeforeFileRead([&](int fd) {
        struct stat read;
        if (fstat(fd, &read) != 0 || read.st_ino != trigger.st_ino || changed.exchange(true)) return;
        std::error_code ec;
        fs::remove_all(dir.Path() / "t" / "m", ec);
        fs::create_directories(dir.Path() / "t" / "z" / "new", ec);
        dir.Write("t/z/new/n.txt", added.at("z/new/n.txt"));
    });
    const InProcessResult r = RunInProcess({"t/**/*"}, dir.Path());
    ClearFaults();
    ASSERT_TRUE(changed.load()) << "the file that was to trigger the change was never read";
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.leaked, 0);
    std::vector<std::string> names;
    for (const ListingLine& line : ParseListing(r.out, "\n")) {
        names.push_back(line.name);
        const auto known = expected.find(line.name);
        if (known == expected.end()) {
            ADD_FAILURE() << "no such file was ever there: " << line.name;
            continue;
        }
        EXPECT_EQ(line.size, known->second.first) << line.name;
        EXPECT_EQ(line.digest, known->second.second) << line.name;
    }
    // Outside m/, nothing is lost.
    for (const char* name : {"a/f100", "a/f399", "z/last.txt"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name << " not listed:\n" << r.out;
}

INSTANTIATE_TEST_SUITE_P(Threads, TreeChangeTest, testing::Values("1", "8"));

}  // namespace
