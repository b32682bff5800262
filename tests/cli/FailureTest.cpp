// Files that cannot be read.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/Listing.h"
#include "support/RunTool.h"
#include "support/Vectors.h"

namespace {

namespace fs = std::filesystem;

using FailureTest = CliTest;

// One system message on standard error: exactly the native text, or for another build some text
// that ends with a line end.
void ExpectOneReport(const std::string& err, int nativeError) {
    if (NativeBuild()) {
        EXPECT_EQ(err, Report(nativeError));
    } else {
        EXPECT_FALSE(err.empty());
        EXPECT_TRUE(err.size() >= Eol().size() && err.compare(err.size() - Eol().size(), Eol().size(), Eol()) == 0)
            << err;
    }
}

TEST_F(FailureTest, EmptyFileIsReportedAndLeftOut) {
    dir.Write("empty", "");
    dir.Write("full.txt", "abc");
    ToolResult r = RunTool({}, dir.Path());
    EXPECT_EQ(ListedNames(r.out), std::vector<std::string>{"full.txt"});
    ExpectOneReport(r.err, EINVAL);
    EXPECT_EQ(r.status, 0);
}

// Standard error is opened write-only here, where perror itself may disturb errno: each report
// must still end the same way as the first.
TEST_F(FailureTest, EveryReportOfARunHasTheSameForm) {
    dir.Write("empty1", "");
    dir.Write("empty2", "");
    dir.Write("empty3", "");
    ToolResult r = RunTool({}, dir.Path());
    if (NativeBuild()) {
        EXPECT_EQ(r.err, Report(EINVAL) + Report(EINVAL) + Report(EINVAL));
    }
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
}

TEST_F(FailureTest, FifoIsReportedAndLeftOutWithoutHanging) {
    // The FIFO is the host's; Wine opens it without waiting and cannot map it.
    ASSERT_EQ(mkfifo((dir.Path() / "fifo").c_str(), 0600), 0) << std::strerror(errno);
    dir.Write("z.txt", "a");
    ToolResult r = RunTool({}, dir.Path());
    EXPECT_EQ(ListedNames(r.out), std::vector<std::string>{"z.txt"});
    ExpectOneReport(r.err, ENODEV);
    EXPECT_EQ(r.status, 0);
}

TEST_F(FailureTest, FilesThatCannotBeOpenedAreLeftOutSilently) {
    // The links are the host's; Wine follows them as the native build does.
    fs::create_symlink("nowhere", dir.Path() / "dangling");
    fs::create_directory(dir.Path() / "sub");
    fs::create_directory_symlink("sub", dir.Path() / "dirlink");  // a directory, never listed
    dir.Write("target", "abc");
    fs::create_symlink("target", dir.Path() / "link");
    ToolResult r = RunTool({}, dir.Path());
    auto lines = ParseListing(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    EXPECT_EQ(lines[0].name, "link");
    EXPECT_EQ(lines[0].digest, kDigestOfAbc);
    EXPECT_EQ(lines[1].name, "target");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST_F(FailureTest, UnreadableFileIsLeftOutSilently) {
    // Wine's server opens files for the program, with the capabilities it started with.
    if (!NativeBuild() && geteuid() == 0)
        GTEST_SKIP() << "running as root: Wine's server reads the file whatever the program may";
    fs::permissions(dir.Write("locked", "secret"), fs::perms::none);
    dir.Write("open", "abc");
    ToolResult r = RunTool({}, dir.Path(), {.dropReadOverride = true});
    const auto lines = ParseListing(r.out);
    ASSERT_EQ(lines.size(), 1u) << r.out;
    EXPECT_EQ(lines[0].name, "open");
    EXPECT_EQ(lines[0].digest, kDigestOfAbc);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

}  // namespace
