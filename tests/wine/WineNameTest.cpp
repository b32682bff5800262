// Names beyond the ANSI code page under Wine: vorsum.com's manifest makes UTF-8 its active code
// page, so the ANSI calls yield, match and open every name, and the listing writes it in UTF-8.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "WineTest.h"

#include "support/Vectors.h"

namespace {

const char kA[] = "0BDC9D2D256B3EE9DAAE347BE6F4DC835A467FFE";
const char kMessageDigest[] = "5D0689EF49D2FAE572B881B123A85FFA21595F36";

// The names in UTF-8, worked out by hand from their code points.
const std::string kJapanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt";       // 日本語.txt
const std::string kUnicode = "\xC3\x9Cn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9.txt";    // Ünïcödé.txt
const std::string kAcute = "\xC3\xA9.txt";                                        // é.txt
const std::string kEmoji = "\xF0\x9F\x98\x80.txt";                                // 😀.txt

// 2023-11-14 22:13:20 UTC.
constexpr std::int64_t kWhen = 1700000000;

// The listing line of a file of these bytes, stamped kWhen, as printed in UTC.
std::string Line(const std::string& name, const std::string& bytes) {
    const char* digest = bytes == "abc" ? kDigestOfAbc : bytes == "a" ? kA : kMessageDigest;
    const std::string size = std::to_string(bytes.size());
    return std::string(12 - size.size(), ' ') + size + "  2023-11-14  22:13:20  " + digest + "  " +
           name + "\r\n";
}

class WineNameTest : public WineTest {
protected:
    void Put(const std::string& name, const std::string& bytes) {
        dir.Write(name, bytes);
        dir.SetWriteTime(name, kWhen);
    }
};

TEST_F(WineNameTest, NamesOutsideTheAnsiCodePageAreListedInUtf8WithTheirDigests) {
    Put(kJapanese, "abc");
    Put(kUnicode, "a");
    Put("plain.txt", "message digest");
    ToolResult r = RunTool({"*.txt"}, dir.Path());
    // ASCII letters compare without regard to case, every other byte by its value: UTF-8 names
    // follow the ASCII ones, in code point order.
    EXPECT_EQ(r.out, Line("plain.txt", "message digest") + Line(kUnicode, "a") +
                         Line(kJapanese, "abc"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

struct PatternCase {
    std::string pattern;
    std::vector<std::string> names;  // listed, in order
    const char* note;                // where the native build differs
};

// Columns: pattern as typed, names listed, note on the native build. The pattern reaches the
// program in UTF-8 too, and Wine matches it as Windows does: '?' is one UTF-16 unit, so a character
// beyond U+FFFF takes two, and letters of any script match without regard to case.
const PatternCase kPatternCases[] = {
    {"\xE6\x97\xA5*", {kJapanese}, "same"},                         // 日*
    {"*\xC3\xB6*", {kUnicode}, "same"},                             // *ö*
    {"*\xE8\xAA\x9E.txt", {kJapanese}, "same"},                     // *語.txt
    {"?.txt", {kAcute}, "native: also 😀.txt, '?' is one UTF-8 character there"},
    {"???.txt", {kJapanese}, "same"},
    {"??.txt", {kEmoji}, "native: none"},
    // ÜNÏCÖDÉ.TXT
    {"\xC3\x9CN\xC3\x8F" "C\xC3\x96" "D\xC3\x89.TXT", {kUnicode}, "native: none"},
    {"\xC3\x89.TXT", {kAcute}, "native: none, only ASCII case is ignored there"},    // É.TXT
    {"\xC3\x89.*", {kAcute}, "native: none"},                                       // É.*
};

TEST_F(WineNameTest, PatternsInUtf8MatchAsWindowsMatchesThem) {
    Put(kJapanese, "abc");
    Put(kUnicode, "a");
    Put(kAcute, "a");
    Put(kEmoji, "a");
    Put("plain.txt", "a");
    for (const auto& c : kPatternCases) {
        ToolResult r = RunTool({c.pattern}, dir.Path());
        std::string expected;
        for (const auto& name : c.names) expected += Line(name, name == kJapanese ? "abc" : "a");
        EXPECT_EQ(r.out, expected) << "pattern " << c.pattern << " (" << c.note << ")";
        EXPECT_EQ(r.err, "") << "pattern " << c.pattern;
    }
}

// Wine shows a byte of a host name that is not UTF-8 as U+FFFD, three bytes in UTF-8. A name of 85
// such bytes and ".txt" comes to 259 bytes, all the entry holds; one of 86 to 262, though it fits
// NTFS's 255 UTF-16 units. (A Linux file system keeps no name over 255 bytes: this is the way to
// make, from the host, a name whose UTF-8 form does not fit.) Wine yields the longer one cut short
// and without its terminator; it is reported, and the walk goes on.
TEST_F(WineNameTest, NameTooLongInUtf8ForTheEntryIsReportedAndTheWalkGoesOn) {
    Put(std::string(85, '\xFF') + ".txt", "abc");
    Put(std::string(86, '\xFF') + ".txt", "a");
    Put("plain.txt", "message digest");
    ToolResult r = RunTool({"*.txt"}, dir.Path());
    std::string longest;
    for (int i = 0; i < 85; ++i) longest += "\xEF\xBF\xBD";
    longest += ".txt";
    ASSERT_EQ(longest.size(), 259u);
    EXPECT_EQ(r.out, Line("plain.txt", "message digest") + Line(longest, "abc"));
    // ERROR_FILENAME_EXCED_RANGE; Microsoft's text is "The filename or extension is too long."
    EXPECT_EQ(r.err, WineReport("File name is too long."));
    EXPECT_EQ(r.status, 0);
}

// An entry the walk yields but whose joined path the open call refuses: the pattern's directory
// and the name pass MAX_PATH together, or the name (made on the host) holds a character Windows
// forbids. Each is reported with the system's text and left out; the status stays 0.
TEST_F(WineNameTest, EntryWhosePathCannotBeOpenedIsReportedAndLeftOut) {
    // Columns: the name in sub/deep/, Wine's text for the open's error.
    const struct {
        std::string name;
        const char* systemText;
    } cases[] = {
        // "sub/deep/" and 252 characters: 261 in all. Microsoft's text for
        // ERROR_FILENAME_EXCED_RANGE is "The filename or extension is too long."
        {std::string(252, 'd'), "File name is too long."},
        {"star*.txt", "Invalid name."},  // ERROR_INVALID_NAME
        {"quote\".txt", "Invalid name."},
    };
    for (const auto& c : cases) {
        TempDir here;
        std::filesystem::create_directories(here.Path() / "sub" / "deep");
        here.Write("sub/deep/" + c.name, "hi");
        here.Write("sub/deep/plain.txt", "message digest");
        here.SetWriteTime("sub/deep/plain.txt", kWhen);
        ToolResult r = RunTool({"sub/deep/*"}, here.Path());
        EXPECT_EQ(r.out, Line("plain.txt", "message digest")) << c.name;
        EXPECT_EQ(r.err, WineReport(c.systemText)) << c.name;
        EXPECT_EQ(r.status, 0) << c.name;
    }
}

}  // namespace
