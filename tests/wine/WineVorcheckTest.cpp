// vorcheck.com under Wine: a directory listed by vorsum.com (CR LF lines, a name in UTF-8),
// changed, and checked against that listing after a change of time zone.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "WineTest.h"

namespace {

namespace fs = std::filesystem;

// 日本語.txt in UTF-8, worked out by hand from its code points.
const std::string kJapanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt";

// 2001-02-03 04:05:06 UTC.
constexpr std::int64_t k2001 = 981'173'106;

// The listing is kept in a folder of the directory: no side of the check lists a folder, and a
// relative path reaches a Windows program whatever Wine's drives are.
const char kListing[] = "saved\\listing.lst";

class WineVorcheckTest : public WineTest {
protected:
    void SetUp() override {
        WineTest::SetUp();
        if (CheckerPath().empty()) FAIL() << "no vorcheck.com beside vorsum.com: VORCHECK_BIN is not set";
        fs::create_directory(dir.Path() / "saved");
    }

    ToolResult Check(const std::vector<std::string>& args, RunOptions options = {}) {
        options.program = CheckerPath();
        return RunTool(args, dir.Path(), options);
    }

    // vorsum.com's listing of the directory, in zone, saved where kListing names it.
    std::string SaveListing(const char* zone) {
        RunOptions options;
        options.env = {{"TZ", zone}};
        ToolResult r = RunTool({}, dir.Path(), options);
        EXPECT_EQ(r.status, 0) << r.err;
        dir.Write("saved/listing.lst", r.out);
        return r.out;
    }

    void Put(const std::string& name, const std::string& bytes, std::int64_t when = k2001) {
        dir.Write(name, bytes);
        dir.SetWriteTime(name, when);
    }
};

TEST_F(WineVorcheckTest, ChangedDirectoryGivesEachNameItsVerdict) {
    Put("same.txt", "same");
    Put("edited.txt", "abcd");
    Put("resized.txt", "abc");
    Put("removed.txt", "x");
    Put("emptied.txt", "data");
    Put(kJapanese, "abc");
    const std::string listing = SaveListing("UTC");
    ASSERT_NE(listing.find("  " + kJapanese + "\r\n"), std::string::npos) << listing;

    // Each change, every time a day and an hour later, and the check made in another zone.
    Put("edited.txt", "abce", k2001 + 90'000);
    Put("resized.txt", "abcdef", k2001 + 90'000);
    fs::remove(dir.Path() / "removed.txt");
    Put("emptied.txt", "", k2001 + 90'000);
    Put("added.txt", "new", k2001 + 90'000);
    Put(kJapanese, "abc", k2001 + 90'000);
    RunOptions tokyo;
    tokyo.env = {{"TZ", "Asia/Tokyo"}};

    ToolResult r = Check({kListing}, tokyo);
    EXPECT_EQ(r.out,
              "added.txt: NEW\r\n"
              "edited.txt: FAILED\r\n"
              "emptied.txt: MISSING\r\n"
              "removed.txt: MISSING\r\n"
              "resized.txt: FAILED\r\n"
              "same.txt: OK\r\n" +
                  kJapanese + ": OK\r\n");
    // The walk's own report of the empty file, as vorsum.com gives it, then the summary.
    EXPECT_EQ(r.err, WineReport("File invalid.") + "vorcheck: 2 FAILED, 2 MISSING, 1 NEW, 2 OK\r\n");
    EXPECT_EQ(r.status, 1);

    ToolResult quiet = Check({"-q", kListing}, tokyo);
    EXPECT_EQ(quiet.out,
              "added.txt: NEW\r\n"
              "edited.txt: FAILED\r\n"
              "emptied.txt: MISSING\r\n"
              "removed.txt: MISSING\r\n"
              "resized.txt: FAILED\r\n");
    EXPECT_EQ(quiet.err, r.err);
    EXPECT_EQ(quiet.status, 1);
}

TEST_F(WineVorcheckTest, UnchangedDirectoryIsOkFromAFileAndFromStandardInput) {
    Put("a.txt", "a");
    Put(kJapanese, "abc");
    SaveListing("America/New_York");
    const std::string allOk = "a.txt: OK\r\n" + kJapanese + ": OK\r\n";

    ToolResult r = Check({kListing});
    EXPECT_EQ(r.out, allOk);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    ToolResult quiet = Check({"-q", kListing});
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.status, 0);

    // Standard input is read as bytes: its CR LF lines stay whole.
    RunOptions piped;
    piped.inputPath = (dir.Path() / "saved" / "listing.lst").string();
    r = Check({"-"}, piped);
    EXPECT_EQ(r.out, allOk);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    // A pattern in UTF-8 narrows the walk as it narrows vorsum.com's.
    r = Check({kListing, "\xE6\x97\xA5*"});
    EXPECT_EQ(r.out, "a.txt: MISSING\r\n" + kJapanese + ": OK\r\n");
    EXPECT_EQ(r.status, 1);
}

TEST_F(WineVorcheckTest, ListingThatIsNoListingEndsWithTwoBeforeAnyFileIsRead) {
    // Were any file read, the empty one would be reported.
    Put("empty", "");
    dir.Write("saved/listing.lst", "junk\r\n");
    ToolResult r = Check({kListing});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string(kListing) + ":1: not a listing line\r\n");
    EXPECT_EQ(r.status, 2);
}

}  // namespace
