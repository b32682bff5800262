// The listing of vorsum.com under Wine: arguments as typed, CR LF line ends, Wine's name matching
// and the local time as Wine takes it from TZ.
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "WineTest.h"
#include "support/Listing.h"
#include "support/OffsetNow.h"
#include "support/Vectors.h"

namespace {

const char kA[] = "0BDC9D2D256B3EE9DAAE347BE6F4DC835A467FFE";

// 2023-11-14 22:13:20 UTC.
constexpr std::int64_t kWhen = 1700000000;

// One listing line of a file holding "abc", "a" or nothing else, stamped kWhen, as printed in UTC.
std::string Line(const std::string& name, const std::string& bytes,
                 const std::string& localTime = "2023-11-14  22:13:20") {
    const std::string size = std::to_string(bytes.size());
    return std::string(12 - size.size(), ' ') + size + "  " + localTime + "  " +
           (bytes == "abc" ? kDigestOfAbc : kA) + "  " + name + "\r\n";
}

class WineListingTest : public WineTest {
protected:
    void Put(const std::string& name, const std::string& bytes) {
        dir.Write(name, bytes);
        dir.SetWriteTime(name, kWhen);
    }
};

TEST_F(WineListingTest, WildcardReachesTheProgramUnexpanded) {
    // Expanded by the runtime, two matches would make three arguments and the usage screen.
    Put("one.txt", "abc");
    Put("two.txt", "a");
    Put("other.dat", "a");
    ToolResult r = RunTool({"*.txt"}, dir.Path());
    EXPECT_EQ(r.out, Line("one.txt", "abc") + Line("two.txt", "a"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST_F(WineListingTest, UsageScreenEndsEveryLineInCrLf) {
    ToolResult r = RunTool({"a", "b"}, dir.Path());
    EXPECT_NE(r.out.find("\r\nUsage: vorsum.com [wildcards]\r\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\r\r"), std::string::npos) << r.out;
    for (std::size_t i = r.out.find('\n'); i != std::string::npos; i = r.out.find('\n', i + 1))
        EXPECT_TRUE(i > 0 && r.out[i - 1] == '\r') << "bare LF at offset " << i;
    EXPECT_EQ(r.status, 0);
}

struct PatternCase {
    const char* pattern;
    std::vector<std::string> names;  // as Wine lists them
    const char* why;                 // where the native build differs, and why
};

// Columns: pattern, names listed under Wine, note on the native build.
const PatternCase kPatternCases[] = {
    {"*.*", {"a.txt", "b.TXT", "c.dat", "LongFileName.text", "noext"}, "same"},
    {"*", {"a.txt", "b.TXT", "c.dat", "LongFileName.text", "noext"}, "same"},
    {"*.txt", {"a.txt", "b.TXT"}, "same: case ignored"},
    {"A.TXT", {"a.txt"}, "same"},
    {"?.txt", {"a.txt", "b.TXT"}, "same"},
    // Windows lets a '?' before a dot match nothing too, and lists a.txt and b.TXT; Wine does not.
    {"??.txt", {}, "same"},
    // A '.*' may match nothing, a final one on both builds; here every one does.
    {"*.*.*", {"a.txt", "b.TXT", "c.dat", "LongFileName.text", "noext"}, "native: all but noext"},
    {"nothing*", {}, "same"},
    // Wine gives every long name an 8.3 short name and matches the pattern against both.
    {"*.tex", {"LongFileName.text"}, "native: none, POSIX has no short names"},
    {"*~*", {"LongFileName.text"}, "native: none, POSIX has no short names"},
    // Win32 drops trailing dots from a path before searching.
    {"a.txt.", {"a.txt"}, "native: none, a trailing dot is literal"},
    {"*.", {"a.txt", "b.TXT", "c.dat", "LongFileName.text", "noext"}, "native: none"},
    {"?*", {"a.txt", "b.TXT", "c.dat", "LongFileName.text", "noext"}, "same"},
    // Wine 8's matcher does not back off a '*' that a '?' follows (Windows lists every name).
    {"*?", {}, "native: every name"},
    {"*?.txt", {}, "native: a.txt and b.TXT"},
};

TEST_F(WineListingTest, PatternsMatchAsWineMatchesThem) {
    Put("a.txt", "abc");
    Put("b.TXT", "a");
    Put("c.dat", "a");
    Put("LongFileName.text", "a");
    Put("noext", "a");
    for (const auto& c : kPatternCases) {
        ToolResult r = RunTool({c.pattern}, dir.Path());
        EXPECT_EQ(ListedNames(r.out, "\r\n"), c.names) << "pattern " << c.pattern << " (" << c.why << ")";
        EXPECT_EQ(r.err, "") << "pattern " << c.pattern;
        EXPECT_EQ(r.status, 0) << "pattern " << c.pattern;
    }
}

TEST_F(WineListingTest, NamesDifferingOnlyInCaseAreBothListed) {
    // Possible on a Linux directory only; Wine enumerates both and the list keeps both.
    Put("README", "abc");
    Put("readme", "a");
    ToolResult r = RunTool({"*"}, dir.Path());
    EXPECT_EQ(r.out, Line("README", "abc") + Line("readme", "a"));
    // A pattern without wildcards is looked up by Wine as a name: the exact spelling wins and the
    // other is not enumerated (the native build lists both).
    r = RunTool({"readme"}, dir.Path());
    EXPECT_EQ(r.out, Line("readme", "a"));
}

TEST_F(WineListingTest, DirectoryPartWithEitherSeparatorDigestsThatDirectorysFile) {
    std::filesystem::create_directory(dir.Path() / "sub");
    Put("x.txt", "a");
    Put("sub/x.txt", "abc");
    for (const char* pattern : {"sub\\*.txt", "sub/*.txt", "sub\\x.txt"}) {
        ToolResult r = RunTool({pattern}, dir.Path());
        EXPECT_EQ(r.out, Line("x.txt", "abc")) << "pattern " << pattern;
    }
}

std::string Stamp(std::int64_t unixSeconds) {
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm fields{};
    gmtime_r(&t, &fields);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d  %H:%M:%S", &fields);
    return text;
}

// Wine takes the zone from TZ, as the host's C library reads it (a zoneinfo name or a POSIX rule;
// unset, /etc/localtime), and applies the offset that holds now to every time, as Windows does.
TEST_F(WineListingTest, LocalTimeFollowsTzWithTheOffsetOfNow) {
    // 2023-07-01 12:00:00 UTC: summer time in New York, whatever the season of the run.
    constexpr std::int64_t kSummer = 1688212800;
    Put("a.txt", "abc");
    dir.SetWriteTime("a.txt", kSummer);
    for (const char* zone : {"UTC", "XYZ-3", "Asia/Kolkata", "America/New_York"}) {
        const bool named = std::string(zone).find('/') != std::string::npos;
        if (named && !std::filesystem::exists(std::filesystem::path("/usr/share/zoneinfo") / zone))
            continue;  // tzdata not installed: that zone cannot be checked
        const std::optional<long> offset = OffsetNowFromDate(zone);
        ASSERT_TRUE(offset.has_value()) << "date +%z for " << zone;
        ToolResult r = RunTool({"a.txt"}, dir.Path(), {.env = {{"TZ", zone}}});
        EXPECT_EQ(r.out, Line("a.txt", "abc", Stamp(kSummer + *offset))) << "TZ=" << zone;
    }
}

// Wine counts every daylight-saving shift as 60 minutes: Lord Howe Island's standard time is
// UTC+10:30 and its summer time UTC+11:00, but under Wine its summer comes out as UTC+11:30.
TEST_F(WineListingTest, DaylightSavingShiftsAnHourWhateverTheZoneSays) {
    constexpr const char* kZone = "Australia/Lord_Howe";
    if (!std::filesystem::exists(std::filesystem::path("/usr/share/zoneinfo") / kZone))
        GTEST_SKIP() << "tzdata has no " << kZone << ": install tzdata";
    constexpr long kStandard = 10 * 3600 + 30 * 60;
    const std::optional<long> offset = OffsetNowFromDate(kZone);
    ASSERT_TRUE(offset.has_value()) << "date +%z for " << kZone;
    const long wine = *offset == kStandard ? kStandard : kStandard + 3600;
    constexpr std::int64_t kWhen = 1688212800;  // 2023-07-01 12:00:00 UTC
    Put("a.txt", "abc");
    dir.SetWriteTime("a.txt", kWhen);
    ToolResult r = RunTool({"a.txt"}, dir.Path(), {.env = {{"TZ", kZone}}});
    EXPECT_EQ(r.out, Line("a.txt", "abc", Stamp(kWhen + wine))) << "date +%z gives " << *offset;
}

}  // namespace
