// vorcheck end to end: a directory listed by vorsum, changed, and checked against that listing;
// listings it must refuse, its command line and its statuses.
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/FileText.h"
#include "support/Report.h"
#include "support/RunTool.h"

namespace {

namespace fs = std::filesystem;

class VorcheckTest : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        if (IsSkipped()) return;
        if (CheckerPath().empty()) GTEST_SKIP() << "VORCHECK_BIN is not set: point it at the vorcheck binary";
        if (!NativeBuild()) GTEST_SKIP() << "the Windows build's vorcheck is checked under tests/wine";
    }

    ToolResult Check(const std::vector<std::string>& args, RunOptions options = {}) {
        options.program = CheckerPath();
        return RunTool(args, dir.Path(), options);
    }

    // vorsum's listing of dir, saved outside it; TZ as given.
    std::string SaveListing(const std::vector<std::string>& args = {}, const char* zone = "UTC") {
        RunOptions options;
        options.env = {{"TZ", zone}};
        ToolResult r = RunTool(args, dir.Path(), options);
        EXPECT_EQ(r.status, 0) << r.err;
        return Saved(r.out);
    }

    std::string Saved(const std::string& text, const std::string& name = "saved.lst") {
        return saved.Write(name, text).string();
    }

    // Every file's last write an hour and a day later: times never count.
    void ShiftTimes(std::int64_t unixSeconds) {
        for (const auto& entry : fs::directory_iterator(dir.Path()))
            if (entry.is_regular_file()) dir.SetWriteTime(entry.path().filename().string(), unixSeconds);
    }

    TempDir saved;
};

const std::int64_t k2001 = 981'173'106;  // 2001-02-03 04:05:06 UTC

// The fixture: one file of each fate, one with a control byte in its name, and a directory that
// neither side lists.
void MakeFixture(const TempDir& dir) {
    dir.Write("same.txt", "same");
    dir.Write("edited.txt", "abcd");
    dir.Write("resized.txt", "abc");
    dir.Write("removed.txt", "x");
    dir.Write("emptied.txt", "data");
    dir.Write("tab\there", "t");
    fs::create_directory(dir.Path() / "sub");
    for (const char* name : {"same.txt", "edited.txt", "resized.txt", "removed.txt", "emptied.txt", "tab\there"})
        dir.SetWriteTime(name, k2001);
}

TEST_F(VorcheckTest, ChangedDirectoryGivesEachNameItsVerdict) {
    MakeFixture(dir);
    const std::string listing = SaveListing({}, "UTC");
    dir.Write("edited.txt", "abce");
    dir.Write("resized.txt", "abcdef");
    fs::remove(dir.Path() / "removed.txt");
    dir.Write("emptied.txt", "");
    dir.Write("added.txt", "new");
    ShiftTimes(k2001 + 90'000);

    RunOptions tokyo;
    tokyo.env = {{"TZ", "Asia/Tokyo"}};
    ToolResult r = Check({listing}, tokyo);
    EXPECT_EQ(r.out,
              "added.txt: NEW\n"
              "edited.txt: FAILED\n"
              "emptied.txt: MISSING\n"
              "removed.txt: MISSING\n"
              "resized.txt: FAILED\n"
              "same.txt: OK\n"
              "tab\\x09here: OK\n");
    // The walk's own report of the empty file, as vorsum gives it, then the summary.
    EXPECT_EQ(r.err, Report(EINVAL) + "vorcheck: 2 FAILED, 2 MISSING, 1 NEW, 2 OK\n");
    EXPECT_EQ(r.status, 1);

    ToolResult quiet = Check({"-q", listing}, tokyo);
    EXPECT_EQ(quiet.out,
              "added.txt: NEW\n"
              "edited.txt: FAILED\n"
              "emptied.txt: MISSING\n"
              "removed.txt: MISSING\n"
              "resized.txt: FAILED\n");
    EXPECT_EQ(quiet.err, r.err);
    EXPECT_EQ(quiet.status, 1);
}

TEST_F(VorcheckTest, UnchangedDirectoryIsOkWhateverTheZoneAndTimes) {
    MakeFixture(dir);
    const std::string listing = SaveListing({}, "America/New_York");
    ShiftTimes(k2001 - 3'600);
    std::string crlf;
    for (const char c : ReadWholeFile(listing)) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const std::string crlfListing = Saved(crlf, "crlf.lst");

    const std::string allOk =
        "edited.txt: OK\nemptied.txt: OK\nremoved.txt: OK\nresized.txt: OK\nsame.txt: OK\ntab\\x09here: OK\n";
    for (const std::string& which : {listing, crlfListing}) {
        SCOPED_TRACE(which);
        ToolResult r = Check({which});
        EXPECT_EQ(r.out, allOk);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        // Nothing to say: -q says nothing.
        ToolResult quiet = Check({"-q", which});
        EXPECT_EQ(quiet.out, "");
        EXPECT_EQ(quiet.err, "");
        EXPECT_EQ(quiet.status, 0);
    }

    // From standard input.
    RunOptions piped;
    piped.inputPath = crlfListing;
    ToolResult r = Check({"-"}, piped);
    EXPECT_EQ(r.out, allOk);
    EXPECT_EQ(r.status, 0);
}

TEST_F(VorcheckTest, PatternNarrowsTheWalkAsItDoesVorsums) {
    dir.Write("a.txt", "a");
    dir.Write("B.TXT", "b");
    dir.Write("c.dat", "c");
    const std::string listing = SaveListing({"*.txt"});
    ToolResult r = Check({listing, "*.txt"});
    EXPECT_EQ(r.out, "a.txt: OK\nB.TXT: OK\n");
    EXPECT_EQ(r.status, 0);
    // The whole directory against the narrow listing: the rest is new.
    r = Check({listing});
    EXPECT_EQ(r.out, "a.txt: OK\nB.TXT: OK\nc.dat: NEW\n");
    EXPECT_EQ(r.err, "vorcheck: 0 FAILED, 0 MISSING, 1 NEW, 2 OK\n");
    EXPECT_EQ(r.status, 1);
}

TEST_F(VorcheckTest, ListingThatCannotBeCheckedStopsBeforeAnyFileIsRead) {
    // Were any file read, the empty one would be reported.
    dir.Write("empty", "");
    dir.Write("a", "abc");
    const std::string a = "           3  2026-12-22  03:33:26  8EB208F7E05D987A9B044A8E98C6B087F15A0BFC  a\n";
    const std::string b = "           3  2026-12-22  03:33:26  8EB208F7E05D987A9B044A8E98C6B087F15A0BFC  b\n";
    struct Refused {
        const char* what;
        std::string listing;  // its text; empty for a path that is given as it stands
        std::string path;
        std::string err;      // after the listing's name
    };
    const std::string missing = (saved.Path() / "nosuch.lst").string();
    const std::string directory = saved.Path().string();
    const Refused cases[] = {
        {"not a listing line", a + "junk\n" + b, "", ":2: not a listing line\n"},
        {"a line cut short", a + b.substr(0, 30), "", ":2: not a listing line\n"},
        {"the time column left out", "           3  8EB208F7E05D987A9B044A8E98C6B087F15A0BFC  a\n", "", ":1: not a listing line\n"},
        {"a name listed twice", a + b + b, "", ":3: name listed twice\n"},
        {"not in vorsum's order", b + a, "", ":2: out of order\n"},
        {"no such listing", "", missing, ": No such file or directory\n"},
        {"a directory for a listing", "", directory, ": Is a directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = c.path.empty() ? Saved(c.listing, "bad.lst") : c.path;
        ToolResult r = Check({path});
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, path + c.err);
        EXPECT_EQ(r.status, 2);
        RunOptions piped;
        if (!c.path.empty()) continue;
        piped.inputPath = path;
        r = Check({"-"}, piped);
        EXPECT_EQ(r.err, "-" + c.err);
        EXPECT_EQ(r.status, 2);
    }
}

TEST_F(VorcheckTest, OutputThatCannotBeWrittenEndsWithTwo) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    dir.Write("a", "abc");
    const std::string listing = SaveListing();
    RunOptions full;
    full.output = Output::File;
    full.outputPath = "/dev/full";
    ToolResult r = Check({listing}, full);
    EXPECT_EQ(r.err, Report(ENOSPC, ENOSPC));
    EXPECT_EQ(r.status, 2);
    // So does the usage screen asked for.
    r = Check({"--help"}, full);
    EXPECT_EQ(r.err, Report(ENOSPC, ENOSPC));
    EXPECT_EQ(r.status, 2);
}

TEST_F(VorcheckTest, UsageScreen) {
    dir.Write("a", "abc");
    const std::string listing = SaveListing();
    // Asked for: on standard output, status 0.
    std::string usage;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-h"}, {"--help"}, {"/?"}, {"-q", "-h"}, {"--help", "x", "y", "z"}}) {
        SCOPED_TRACE(args[0]);
        ToolResult r = Check(args);
        EXPECT_NE(r.out.find("Usage: vorcheck [-q] LISTING [wildcards]\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        if (usage.empty()) usage = r.out;
        EXPECT_EQ(r.out, usage);
    }
    // A wrong use: the same screen on standard error, status 2, nothing checked.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"-q"}, {listing, "*", "extra"}, {"-q", listing, "*", "x"}, {"-x", listing},
          {"-q", "-q", listing}}) {
        SCOPED_TRACE(args.size());
        ToolResult r = Check(args);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, usage);
        EXPECT_EQ(r.status, 2);
    }
    // A pattern may look like a switch, as it may for vorsum.
    ToolResult r = Check({listing, "-h"});
    EXPECT_EQ(r.out, "a: MISSING\n");
    EXPECT_EQ(r.status, 1);
}

}  // namespace
