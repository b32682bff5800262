// A listing that cannot be written never ends with status 0.
#include <signal.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "HostileTest.h"

namespace {

using OutputTest = HostileTest;

TEST_F(OutputTest, AListingThatCannotBeWrittenIsNotASuccess) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // Enough lines to fill the output buffer before the end, and one line that does not.
    for (int i = 0; i < 300; ++i) dir.Write(std::to_string(i) + ".f", "abc");
    TempDir one;
    one.Write("only", "abc");

    for (const auto* where : {&dir, &one}) {
        SCOPED_TRACE(where == &dir ? "many lines" : "one line");
        RunOptions full;
        full.output = Output::File;
        full.outputPath = "/dev/full";
        ToolResult r = Run({}, where->Path(), full);
        EXPECT_EQ(r.status, -7);
        // One report: the system's text for the failed write, and errno still holds that failure.
        EXPECT_EQ(r.err, Report(ENOSPC, ENOSPC));

        RunOptions closed;
        closed.output = Output::ClosedPipe;
        r = Run({}, where->Path(), closed);
        EXPECT_EQ(r.status, 1000 + SIGPIPE) << "the default action of a broken pipe ends the run";

        closed.ignoreBrokenPipe = true;
        r = Run({}, where->Path(), closed);
        EXPECT_EQ(r.status, -7);
        EXPECT_EQ(r.err, Report(EPIPE, EPIPE));
    }
}

TEST_F(OutputTest, AUsageScreenThatCannotBeWrittenIsNotASuccess) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    RunOptions full;
    full.output = Output::File;
    full.outputPath = "/dev/full";
    // Columns: the arguments that ask for the usage screen, a help switch or too many.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-h"}, {"/?"}, {"a", "b"}}) {
        SCOPED_TRACE(args[0]);
        ToolResult r = Run(args, dir.Path(), full);
        EXPECT_EQ(r.status, -7);
        EXPECT_EQ(r.err, Report(ENOSPC, ENOSPC));
    }
}

}  // namespace
