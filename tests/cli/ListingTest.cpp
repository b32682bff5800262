// The listing: which entries it shows, in what order, and the columns of each line.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/Listing.h"
#include "support/OffsetNow.h"
#include "support/RunTool.h"
#include "support/Vectors.h"

namespace {

namespace fs = std::filesystem;

using ListingTest = CliTest;

// Directories and the files inside them must both stay out: neither "sub" nor inner.txt nor
// deep.txt may appear. The expected order follows the first bytes, '.' (0x2E) before 'n' before
// 'x'.
TEST_F(ListingTest, DefaultPatternListsEveryFileButNoDirectory) {
    dir.Write(".hidden", "h");
    dir.Write("nodot", "n");
    dir.Write("x.txt", "x");
    fs::create_directories(dir.Path() / "sub" / "deeper");
    dir.Write("sub/inner.txt", "i");
    dir.Write("sub/deeper/deep.txt", "d");
    const std::vector<std::string> expected{".hidden", "nodot", "x.txt"};

    ToolResult none = RunTool({}, dir.Path());
    EXPECT_EQ(ListedNames(none.out), expected);
    EXPECT_EQ(none.err, "");
    EXPECT_EQ(none.status, 0);

    // "*.*" has to match "nodot" as well, a name with no dot in it, so the output must equal the
    // run without arguments byte for byte.
    ToolResult all = RunTool({"*.*"}, dir.Path());
    EXPECT_EQ(all.out, none.out);
    EXPECT_EQ(all.status, 0);
}

TEST_F(ListingTest, NamesSortWithoutRegardToCase) {
    // Written in an order unlike the listing's.
    for (const char* name : {"b.txt", "Zeta", "a_b", "A.TXT", "_x", "a1", "b.dat", "A.dat"})
        dir.Write(name, name);
    ToolResult r = RunTool({}, dir.Path());
    // Folded to lower case: '_' (0x5F) before the letters, '.' before digits before '_'.
    const std::vector<std::string> expected{"_x", "A.dat", "A.TXT", "a1", "a_b", "b.dat", "b.txt", "Zeta"};
    // The direction of folding matters: folded to upper case, '_' (0x5F) would follow 'Z' (0x5A)
    // and "_x" would come last instead of first.
    EXPECT_EQ(ListedNames(r.out), expected);
    EXPECT_EQ(r.status, 0);
}

// This needs a file system that tells case apart; on another, the three writes would land in one
// file. The contents differ so that a digest printed beside the wrong name is caught.
TEST_F(ListingTest, NamesDifferingOnlyInCaseAreBothListed) {
    dir.Write("readme", "abc");
    dir.Write("README", "a");
    dir.Write("ReadMe", "message digest");
    ToolResult r = RunTool({}, dir.Path());
    auto lines = ParseListing(r.out);
    // Stops the test here on a wrong count, since the lines below index three entries.
    ASSERT_EQ(lines.size(), 3u) << r.out;
    // Equal when folded: byte order decides.
    EXPECT_EQ(lines[0].name, "README");
    EXPECT_EQ(lines[1].name, "ReadMe");
    EXPECT_EQ(lines[2].name, "readme");
    // Published RIPEMD-160 vectors: each line has its own file's digest.
    EXPECT_EQ(lines[0].digest, "0BDC9D2D256B3EE9DAAE347BE6F4DC835A467FFE");
    EXPECT_EQ(lines[1].digest, "5D0689EF49D2FAE572B881B123A85FFA21595F36");
    EXPECT_EQ(lines[2].digest, kDigestOfAbc);
    EXPECT_EQ(r.status, 0);
}

TEST_F(ListingTest, SizeColumnIsRightAlignedInTwelve) {
    // Columns: file size, the size column as printed.
    const struct {
        std::size_t size;
        std::string column;
    } cases[] = {
        {1, "           1"},
        {300, "         300"},
        {4096, "        4096"},
        {65537, "       65537"},
        {1000000, "     1000000"},
    };
    for (const auto& c : cases) dir.Write(Numbered("f", c.size), std::string(c.size, 'z'));
    ToolResult r = RunTool({"f*"}, dir.Path());
    auto lines = ParseListing(r.out);
    ASSERT_EQ(lines.size(), std::size(cases)) << r.out;
    for (const auto& c : cases) {
        // Without this flag, a file absent from the listing would skip both column checks and go
        // unnoticed.
        bool seen = false;
        for (const auto& l : lines) {
            if (l.name != Numbered("f", c.size)) continue;
            seen = true;
            EXPECT_EQ(l.sizeText, c.column) << l.text;
            // Fourteen characters are the twelve of the size column plus the two spaces that part
            // it from the date.
            EXPECT_EQ(l.text.substr(0, 14), c.column + "  ") << l.text;
        }
        EXPECT_TRUE(seen) << c.size;
    }
}

// Unix seconds as the listing shows them at this offset east of UTC.
std::string Rendered(std::int64_t unixSeconds, long offsetSeconds) {
    // Adding the offset first lets gmtime_r produce local clock time without consulting the test
    // process's own zone. For 1705320000 (12:00:00 UTC) and an offset of 3600, the result reads
    // 13:00:00.
    std::time_t t = static_cast<std::time_t>(unixSeconds + offsetSeconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d  %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

// The cases cover the epoch and the second before it, a leap day in 2000, 2^31 (one past a signed
// 32-bit count) and 1 March 2100, a year without a leap day.
TEST_F(ListingTest, DateAndTimeAreTheLastWriteInLocalTime) {
    // Columns: last write (unix seconds), the date and time columns in UTC (from `date -u -d @s`).
    const struct {
        std::int64_t unixSeconds;
        std::string shown;
    } cases[] = {
        {0, "1970-01-01  00:00:00"},
        {-1, "1969-12-31  23:59:59"},
        {951868799, "2000-02-29  23:59:59"},
        {1625411777, "2021-07-04  15:16:17"},
        {2147483648, "2038-01-19  03:14:08"},
        {4107542400, "2100-03-01  00:00:00"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::string name = Numbered("t", i);
        dir.Write(name, name);
        // The time is set after the write, because writing the file would update it again.
        dir.SetWriteTime(name, cases[i].unixSeconds);
    }
    ToolResult r = RunTool({"t*"}, dir.Path(), {.env = {{"TZ", "UTC"}}});
    auto lines = ParseListing(r.out);
    ASSERT_EQ(lines.size(), std::size(cases)) << r.out;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Lines are paired with cases by index, which holds only while the names sort in the order
        // of i; this check confirms it.
        EXPECT_EQ(lines[i].name, Numbered("t", i));
        EXPECT_EQ(lines[i].date + "  " + lines[i].time, cases[i].shown) << lines[i].text;
    }
    EXPECT_EQ(r.status, 0);
}

TEST_F(ListingTest, FortyFiveMinuteZoneShiftsTheClock) {
    dir.Write("t", "t");
    dir.SetWriteTime("t", 1625411777);  // 2021-07-04 15:16:17 UTC
    // POSIX TZ offsets count westward, so "-5:45" means 5 hours 45 minutes ahead of UTC: 15:16:17
    // becomes 21:01:17.
    ToolResult r = RunTool({"t"}, dir.Path(), {.env = {{"TZ", "<+0545>-5:45"}}});
    auto lines = ParseListing(r.out);
    ASSERT_EQ(lines.size(), 1u) << r.out;
    EXPECT_EQ(lines[0].date + "  " + lines[0].time, "2021-07-04  21:01:17");
}

// One offset, the one in force when the test runs, applies to both files whatever their season.
// With +1 hour in force both show 13:00:00, with +2 hours both show 14:00:00.
TEST_F(ListingTest, EveryDateGetsTheOffsetThatHoldsNow) {
    const std::string zone = "CET-1CEST,M3.5.0,M10.5.0/3";
    auto offset = OffsetNowFromDate(zone);
    if (!offset) GTEST_SKIP() << "cannot run `date +%z` to learn the offset of now";
    dir.Write("january", "j");
    dir.Write("july", "j");
    dir.SetWriteTime("january", 1705320000);  // 2024-01-15 12:00:00 UTC, winter time there
    dir.SetWriteTime("july", 1721044800);     // 2024-07-15 12:00:00 UTC, summer time there
    ToolResult r = RunTool({"j*"}, dir.Path(), {.env = {{"TZ", zone}}});
    auto lines = ParseListing(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    EXPECT_EQ(lines[0].date + "  " + lines[0].time, Rendered(1705320000, *offset));
    EXPECT_EQ(lines[1].date + "  " + lines[1].time, Rendered(1721044800, *offset));
}

TEST_F(ListingTest, EveryLineHasTheListingForm) {
    // Sizes run from 1 to 1444 bytes and are all different, so a size printed on another file's
    // line is detected.
    for (int i = 0; i < 40; ++i) dir.Write(Numbered("file", i) + ".bin", std::string(i * 37 + 1, 'q'));
    ToolResult r = RunTool({}, dir.Path());
    auto lines = ParseListing(r.out);
    EXPECT_EQ(lines.size(), 40u);
    for (const auto& l : lines) {
        // Dropping the four letters of "file" leaves the number, and stoull stops at ".bin";
        // number 3 must give 3 * 37 + 1 = 112.
        EXPECT_EQ(l.size, std::stoull(l.name.substr(4)) * 37 + 1) << l.text;
    }
    EXPECT_EQ(r.status, 0);
}

}  // namespace
