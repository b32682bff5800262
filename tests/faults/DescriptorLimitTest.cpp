// Out of descriptors, no file goes missing in silence: each that cannot be opened, or the walk
// that cannot start, is reported, and the run ends with -8 after the lines it could print.
#include <cerrno>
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

}  // namespace
