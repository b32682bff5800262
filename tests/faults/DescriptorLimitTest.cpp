// Out of descriptors, no file goes missing in silence: each that cannot be opened, or the walk
// that cannot start, is reported, and the run ends with -8 after the lines it could print.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "InProcessRun.h"
#include "support/Report.h"
#include "support/TempDir.h"

namespace {

TEST(DescriptorLimitTest, WhatCannotBeOpenedForWantOfDescriptorsIsReported) {
    TempDir dir;
    for (const char* name : {"a", "b", "c"}) dir.Write(name, "abc");
    // Columns: descriptors the run may open, what it reports.
    const struct {
        int left;
        std::string err;
    } cases[] = {
        {0, Report(EMFILE)},                                     // not even the directory
        {1, Report(EMFILE) + Report(EMFILE) + Report(EMFILE)},  // the directory, no file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left);
        const InProcessResult r = RunInProcess({}, dir.Path(), c.left);
        EXPECT_EQ(r.status, -8);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.leaked, 0);
    }
    // With one more, everything is listed.
    const InProcessResult r = RunInProcess({}, dir.Path(), 2);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(NamesOf(r.out), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(r.err, "");
}

// A tree holds a descriptor for each directory it stands in and some whose files are in flight:
// with one left beyond the three it stands in, the directories and files it cannot open for want
// of them are opened again on one thread, and the whole tree is listed; with none left beyond the
// top's, each directory is reported by its path and the run ends with -8.
TEST(DescriptorLimitTest, ATreeUnderALowLimitIsListedWholeOrSaysWhatItLacks) {
    TempDir dir;
    std::vector<std::string> expected;
    for (int d = 0; d < 24; ++d) {
        const std::string sub = "t/d" + std::to_string(10 + d);
        std::filesystem::create_directories(dir.Path() / sub / "e");
        for (const char* name : {"a", "e/b"}) {
            dir.Write(sub + "/" + name, name);
            expected.push_back(sub.substr(2) + "/" + name);
        }
    }
    for (const int left : {4, 8, 16}) {
        SCOPED_TRACE(left);
        const InProcessResult r = RunInProcess({"t/**/*"}, dir.Path(), left);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(NamesOf(r.out), expected);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.leaked, 0);
    }
    const InProcessResult r = RunInProcess({"t/**/*"}, dir.Path(), 1);
    EXPECT_EQ(r.status, -8);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(std::string("t/d10: ") + std::strerror(EMFILE) + "\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.leaked, 0);
}

}  // namespace
