// Patterns that match nothing, that name another directory, and that are too long.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/Listing.h"
#include "support/RunTool.h"
#include "support/Vectors.h"

namespace {

namespace fs = std::filesystem;

using PatternTest = CliTest;

TEST_F(PatternTest, NothingMatchedPrintsNothing) {
    dir.Write("a.txt", "a");
    for (const char* pattern : {"*.none", "nosuchdir/*", "a.txt/*"}) {
        ToolResult r = RunTool({pattern}, dir.Path());
        EXPECT_EQ(r.out, "") << pattern;
        EXPECT_EQ(r.err, "") << pattern;
        EXPECT_EQ(r.status, 0) << pattern;
    }
    TempDir empty;
    ToolResult r = RunTool({}, empty.Path());
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST_F(PatternTest, DirectoryPartIsSearchedAndItsFilesDigested) {
    fs::create_directory(dir.Path() / "sub");
    dir.Write("a.txt", "a same-named file outside the searched directory");
    dir.Write("sub/a.txt", "abc");
    dir.Write("sub/b.txt", "a");  // no b.txt beside the tool's working directory
    dir.Write("sub/c.dat", "c");
    ToolResult r = RunTool({"sub/*.txt"}, dir.Path());
    auto lines = ParseListing(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    EXPECT_EQ(lines[0].name, "a.txt");
    EXPECT_EQ(lines[0].size, 3u);
    EXPECT_EQ(lines[0].digest, kDigestOfAbc);
    EXPECT_EQ(lines[1].name, "b.txt");
    EXPECT_EQ(lines[1].size, 1u);
    EXPECT_EQ(lines[1].digest, "0BDC9D2D256B3EE9DAAE347BE6F4DC835A467FFE");  // RIPEMD-160("a")
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    // The same through an absolute path.
    ToolResult abs = RunTool({(dir.Path() / "sub" / "*.txt").string()}, dir.Path());
    EXPECT_EQ(abs.out, r.out);

    // A name without wildcards: that directory's file, not the one of the same name outside.
    ToolResult one = RunTool({"sub/a.txt"}, dir.Path());
    EXPECT_EQ(one.out, r.out.substr(0, r.out.find(Eol()) + Eol().size()));
    EXPECT_EQ(one.err, "");
    EXPECT_EQ(one.status, 0);
}

// '?' is one character on both builds, whatever its length in UTF-8 (é is two bytes, € three).
TEST_F(PatternTest, QuestionMarkStandsForOneCharacter) {
    dir.Write("a.txt", "a");
    dir.Write("ab.txt", "a");
    dir.Write("\xC3\xA9.txt", "a");
    dir.Write("\xE2\x82\xAC.txt", "a");
    ToolResult r = RunTool({"?.txt"}, dir.Path());
    EXPECT_EQ(ListedNames(r.out),
              (std::vector<std::string>{"a.txt", "\xC3\xA9.txt", "\xE2\x82\xAC.txt"}));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// A relative pattern of exactly length characters: "./" steps, then "*.txt".
std::string RelativePatternOfLength(std::size_t length) { return PatternOfLength("", "*.txt", length); }

TEST_F(PatternTest, PatternsOverTwoHundredFiftyNineCharactersMatchNothing) {
    dir.Write("a.txt", "abc");
    std::string longest = RelativePatternOfLength(259);
    std::string tooLong = RelativePatternOfLength(260);
    ASSERT_EQ(longest.size(), 259u);
    ASSERT_EQ(tooLong.size(), 260u);

    ToolResult fits = RunTool({longest}, dir.Path());
    EXPECT_EQ(ListedNames(fits.out), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(fits.status, 0);

    for (const std::string& pattern : {tooLong, RelativePatternOfLength(1000)}) {
        ToolResult r = RunTool({pattern}, dir.Path());
        EXPECT_EQ(r.out, "") << pattern.size();
        EXPECT_EQ(r.err, "") << pattern.size();
        EXPECT_EQ(r.status, 0) << pattern.size();
    }
}

}  // namespace
