// Files vorsum.com cannot map under Wine: reported with Wine's system text and left out.
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "WineTest.h"

#include "support/Vectors.h"

namespace {

const std::string kAbcLine = std::string("           3  2023-11-14  22:13:20  ") + kDigestOfAbc + "  keep.txt\r\n";

class WineFailureTest : public WineTest {
protected:
    void SetUp() override {
        WineTest::SetUp();
        dir.Write("keep.txt", "abc");
        dir.SetWriteTime("keep.txt", 1700000000);
    }
};

TEST_F(WineFailureTest, EmptyFileIsReportedAndLeftOut) {
    dir.Write("empty.txt", "");
    ToolResult r = RunTool({"*.txt"}, dir.Path());
    EXPECT_EQ(r.out, kAbcLine);
    // ERROR_FILE_INVALID; Microsoft's text for it is longer.
    EXPECT_EQ(r.err, WineReport("File invalid."));
    EXPECT_EQ(r.status, 0);
}

TEST_F(WineFailureTest, FifoIsReportedAndLeftOutWithoutHanging) {
    // Wine opens a FIFO without waiting for a writer; it cannot be mapped.
    ASSERT_EQ(mkfifo((dir.Path() / "fifo.txt").c_str(), 0600), 0);
    ToolResult r = RunTool({"*.txt"}, dir.Path());
    EXPECT_EQ(r.out, kAbcLine);
    EXPECT_EQ(r.err, WineReport("File invalid."));
    EXPECT_EQ(r.status, 0);
}

// Wine's msvcrt reports a failed write only in the stream's error flag: printf and fflush return
// success. The listing must still not pass for written.
TEST_F(WineFailureTest, ListingThatCannotBeWrittenEndsWithMinusSeven) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full to write to";
    // Columns: how many files; one line fits the output buffer, many do not, and 2,000 lines (over
    // 160 KiB) fill it twice over, so that writes fail before the last one. /dev/full is a
    // character device, as a console and NUL are.
    for (int files : {1, 400, 2000}) {
        TempDir here;
        for (int i = 0; i < files; ++i) here.Write(std::to_string(i) + ".txt", "abc");
        ToolResult r = RunTool({}, here.Path(), {.output = Output::File, .outputPath = "/dev/full"});
        EXPECT_EQ(r.status, -7) << files << " files";
        // ERROR_DISK_FULL, and the runtime's errno from the failed write: ENOSPC.
        EXPECT_EQ(r.err, WineReport("Disk full.", "No space left on device")) << files << " files";
    }
}

}  // namespace
