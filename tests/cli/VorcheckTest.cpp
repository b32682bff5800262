// vorcheck end to end, on both builds (the Windows one under Wine, with its CR LF lines): a
// directory listed by vorsum, changed, and checked against that listing, saved with either line
// end; the listing saved inside the directory; narrower patterns and wrong directories; listings it
// must refuse; its command line and its statuses. The build's own line end (Eol) ends every line
// it writes, reports included.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/FileText.h"
#include "support/Names.h"
#include "support/Report.h"
#include "support/RunTool.h"

namespace {

namespace fs = std::filesystem;

const std::int64_t k2001 = 981'173'106;  // 2001-02-03 04:05:06 UTC

// 日本語.txt in UTF-8, worked out by hand from its code points.
const std::string kJapanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt";

// Where the listing is kept: a folder of the checked directory, which neither side lists, named by
// a relative path that reaches a Windows program under Wine whatever its drives are.
const char kListing[] = "saved/listing.lst";

// The system's text for a directory where a file was: Windows' own, or the C library's.
std::string IsADirectory() { return NativeBuild() ? std::strerror(EISDIR) : "Access denied."; }
std::string NoSuchDirectory() {
    return NativeBuild() ? std::strerror(ENOENT) : "Path not found.";
}

class VorcheckTest : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        if (IsSkipped()) return;
        if (CheckerPath().empty()) GTEST_SKIP() << "VORCHECK_BIN is not set: point it at the vorcheck binary";
        fs::create_directory(dir.Path() / "saved");
    }

    ToolResult Check(const std::vector<std::string>& args, RunOptions options = {}) {
        options.program = CheckerPath();
        return RunTool(args, dir.Path(), options);
    }

    // vorsum's listing of the directory in zone, with each line ended by eol, saved as kListing.
    std::string SaveListing(const std::string& eol = "\n", const char* zone = "UTC",
                            const std::vector<std::string>& args = {}) {
        RunOptions options;
        options.env = {{"TZ", zone}};
        ToolResult r = RunTool(args, dir.Path(), options);
        EXPECT_EQ(r.status, 0) << r.err;
        std::string text;
        for (const char c : r.out)
            if (c != '\r') text += c == '\n' ? eol : std::string(1, c);
        dir.Write(kListing, text);
        return text;
    }

    void Put(const std::string& name, const std::string& bytes, std::int64_t when = k2001) {
        dir.Write(name, bytes);
        dir.SetWriteTime(name, when);
    }

    // The fixture: one file of each fate, one with a UTF-8 name, and a folder neither side lists.
    void MakeFixture() {
        for (const char* name : {"same.txt", "edited.txt", "resized.txt", "removed.txt", "emptied.txt", "todir"})
            Put(name, std::string(name).substr(0, 4));
        Put(kJapanese, "abc");
        fs::create_directory(dir.Path() / "sub");
    }
};

// The listing's own line end, whatever the build writes.
class VorcheckLineEndTest : public VorcheckTest, public testing::WithParamInterface<const char*> {};

INSTANTIATE_TEST_SUITE_P(LineEnds, VorcheckLineEndTest, testing::Values("\n", "\r\n"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "\n" ? "LF" : "CRLF";
                         });

TEST_P(VorcheckLineEndTest, ChangedDirectoryGivesEachNameItsVerdictAndEachFailureItsReason) {
    MakeFixture();
    SaveListing(GetParam(), "UTC");
    // Each change, every time a day and an hour later, and the check made in another zone.
    Put("edited.txt", "edix", k2001 + 90'000);
    Put("resized.txt", "resized", k2001 + 90'000);
    fs::remove(dir.Path() / "removed.txt");
    Put("emptied.txt", "", k2001 + 90'000);
    fs::remove(dir.Path() / "todir");
    fs::create_directory(dir.Path() / "todir");
    Put("added.txt", "new", k2001 + 90'000);
    Put(kJapanese, "abc", k2001 + 90'000);
    RunOptions tokyo;
    tokyo.env = {{"TZ", "Asia/Tokyo"}};

    ToolResult r = Check({kListing}, tokyo);
    EXPECT_EQ(r.out, WithEol("added.txt: NEW\n"
                             "edited.txt: FAILED\n"
                             "emptied.txt: FAILED\n"
                             "removed.txt: MISSING\n"
                             "resized.txt: FAILED\n"
                             "same.txt: OK\n"
                             "todir: FAILED open or read\n" +
                             kJapanese + ": OK\n"));
    // One line per report, each naming the program and the file; then the summary.
    EXPECT_EQ(r.err, WithEol("vorcheck: todir: " + IsADirectory() + "\n" +
                             "vorcheck: 4 FAILED, 1 MISSING, 1 NEW, 2 OK\n"));
    EXPECT_EQ(r.status, 1);

    ToolResult quiet = Check({"-q", kListing}, tokyo);
    EXPECT_EQ(quiet.out, WithEol("added.txt: NEW\n"
                                 "edited.txt: FAILED\n"
                                 "emptied.txt: FAILED\n"
                                 "removed.txt: MISSING\n"
                                 "resized.txt: FAILED\n"
                                 "todir: FAILED open or read\n"));
    EXPECT_EQ(quiet.err, r.err);
    EXPECT_EQ(quiet.status, 1);
}

TEST_P(VorcheckLineEndTest, UnchangedDirectoryIsOkFromAFileAndFromStandardInput) {
    MakeFixture();
    const std::string listing = SaveListing(GetParam(), "America/New_York");
    for (const char* name : {"same.txt", "edited.txt"}) dir.SetWriteTime(name, k2001 - 3'600);
    const std::string allOk = WithEol("edited.txt: OK\nemptied.txt: OK\nremoved.txt: OK\nresized.txt: OK\n"
                                      "same.txt: OK\ntodir: OK\n" + kJapanese + ": OK\n");
    // As saved; with a Windows editor's byte order mark and blank lines at the end.
    const std::string edited = "\xEF\xBB\xBF" + listing + GetParam() + GetParam();
    for (const std::string& text : {listing, edited}) {
        SCOPED_TRACE(text.size());
        dir.Write(kListing, text);
        ToolResult r = Check({kListing});
        EXPECT_EQ(r.out, allOk);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        // Nothing to say: -q says nothing.
        ToolResult quiet = Check({kListing, "--quiet"});
        EXPECT_EQ(quiet.out, "");
        EXPECT_EQ(quiet.err, "");
        EXPECT_EQ(quiet.status, 0);
        // Standard input is "-", read as bytes.
        RunOptions piped;
        piped.inputPath = (dir.Path() / kListing).string();
        r = Check({"-"}, piped);
        EXPECT_EQ(r.out, allOk);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        // From a pipe, which cannot be read twice: held as it comes. A FIFO, fed by a thread of
        // the test, stands for it.
        const fs::path fifo = dir.Path() / "saved" / "pipe";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        std::thread writer([&] {
            std::ofstream(fifo, std::ios::binary) << ReadWholeFile(dir.Path() / kListing);
        });
        piped.inputPath = fifo.string();
        r = Check({"-"}, piped);
        writer.join();
        fs::remove(fifo);
        EXPECT_EQ(r.out, allOk);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

TEST_F(VorcheckTest, AListingSavedInTheDirectoryItListsIsNotChecked) {
    Put("a.txt", "a");
    Put("b.txt", "b");
    // vorsum > release.lst: the listing is there, empty, while vorsum walks.
    dir.Write("release.lst", "");
    RunOptions saving;
    saving.output = Output::File;
    saving.outputPath = (dir.Path() / "release.lst").string();
    ASSERT_EQ(RunTool({}, dir.Path(), saving).status, 0);
    ToolResult r = Check({"release.lst"});
    EXPECT_EQ(r.out, WithEol("a.txt: OK\nb.txt: OK\n"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // The same file by another path.
    fs::create_directory(dir.Path() / "sub");
    r = Check({"./sub/../release.lst"});
    EXPECT_EQ(r.out, WithEol("a.txt: OK\nb.txt: OK\n"));
    EXPECT_EQ(r.status, 0);
    // Given on standard input, it is the same file all the same. (Not under Wine, which cannot
    // describe a standard input it inherited from the host.)
    RunOptions piped;
    piped.inputPath = (dir.Path() / "release.lst").string();
    if (NativeBuild()) {
        r = Check({"-"}, piped);
        EXPECT_EQ(r.out, WithEol("a.txt: OK\nb.txt: OK\n"));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    // A copy of it elsewhere is another file: the one in the directory is new.
    dir.Write(kListing, ReadWholeFile(dir.Path() / "release.lst"));
    r = Check({kListing});
    EXPECT_EQ(r.out, WithEol("a.txt: OK\nb.txt: OK\nrelease.lst: NEW\n"));
    EXPECT_EQ(r.status, 1);
    piped.inputPath = (dir.Path() / kListing).string();
    r = Check({"-"}, piped);
    EXPECT_EQ(r.out, WithEol("a.txt: OK\nb.txt: OK\nrelease.lst: NEW\n"));
    EXPECT_EQ(r.status, 1);
}

TEST_F(VorcheckTest, APatternNarrowerThanTheListingChecksWhatItMatches) {
    for (const char* name : {"a.txt", "B.TXT", "c.dat", "d.dat"}) Put(name, name);
    SaveListing();
    fs::remove(dir.Path() / "d.dat");
    // c.dat is there but not matched: not checked; d.dat is gone: MISSING, matched or not.
    ToolResult r = Check({kListing, "*.txt"});
    EXPECT_EQ(r.out, WithEol("a.txt: OK\nB.TXT: OK\nd.dat: MISSING\n"));
    EXPECT_EQ(r.err, WithEol("vorcheck: 0 FAILED, 1 MISSING, 0 NEW, 2 OK\n"));
    EXPECT_EQ(r.status, 1);
    // The pattern's directory is where the names are looked up.
    fs::create_directory(dir.Path() / "sub");
    ToolResult sub = RunTool({"../" + std::string(kListing), "../a*"}, dir.Path() / "sub",
                             RunOptions{.program = CheckerPath()});
    EXPECT_EQ(sub.out, WithEol("a.txt: OK\nd.dat: MISSING\n"));
    EXPECT_EQ(sub.status, 1);
    // A pattern in UTF-8 narrows the walk as it narrows vorsum's.
    Put(kJapanese, "abc");
    SaveListing();
    r = Check({kListing, "\xE6\x97\xA5*"});
    EXPECT_EQ(r.out, WithEol(kJapanese + ": OK\n"));
    EXPECT_EQ(r.status, 0);
    fs::remove(dir.Path() / kJapanese);
    // A listing narrower than the directory: the rest is new.
    SaveListing("\n", "UTC", {"*.txt"});
    r = Check({kListing});
    EXPECT_EQ(r.out, WithEol("a.txt: OK\nB.TXT: OK\nc.dat: NEW\n"));
    EXPECT_EQ(r.err, WithEol("vorcheck: 0 FAILED, 0 MISSING, 1 NEW, 2 OK\n"));
    EXPECT_EQ(r.status, 1);
}

TEST_F(VorcheckTest, APatternThatMatchesNoListedFileChecksNothingAndSaysSo) {
    fs::create_directory(dir.Path() / "data");
    for (const char* name : {"data/a.txt", "data/b.txt"}) Put(name, name);
    SaveListing("\n", "UTC", {"data/*"});
    // Every listed file is there, and not one is matched: a check of nothing fails.
    // Columns: the pattern; how the listing is given; where it runs.
    struct Case {
        std::string pattern;
        std::string listing;
        std::string where;
    };
    const Case cases[] = {
        {"data/", kListing, "."},           // a directory, no wildcard after it
        {"data/*.text", kListing, "."},     // a mistyped extension
        {"", "../saved/listing.lst", "data"},  // an empty pattern, where the files are
        {"data/*.text", "-", "."},          // the listing on standard input
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern + " " + c.listing);
        RunOptions options;
        options.program = CheckerPath();
        if (c.listing == "-") options.inputPath = (dir.Path() / kListing).string();
        const ToolResult r = RunTool({c.listing, c.pattern}, dir.Path() / c.where, options);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, WithEol("vorcheck: " + c.listing + ": no listed file matches '" + c.pattern + "'\n"));
        EXPECT_EQ(r.status, 1);
    }
    // Matching one of them is a check: the other is not matched, and not checked.
    ToolResult r = Check({kListing, "data/a*"});
    EXPECT_EQ(r.out, WithEol("a.txt: OK\n"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // An empty listing against a directory with nothing to list is all OK; against files, they are new.
    dir.Write("saved/empty.lst", "");
    fs::create_directory(dir.Path() / "bare");
    r = Check({"saved/empty.lst", "bare/*"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    r = Check({"saved/empty.lst", "data/*"});
    EXPECT_EQ(r.out, WithEol("a.txt: NEW\nb.txt: NEW\n"));
    EXPECT_EQ(r.status, 1);
}

TEST_F(VorcheckTest, APatternTooLongForVorsumIsRefusedBeforeAnyFileIsRead) {
    // Were any file read, the empty one would be reported.
    Put("f.txt", "f");
    Put("empty", "");
    SaveListing("\n", "UTC", {"f.txt"});
    const std::string tooLong = NativeBuild() ? std::strerror(ENAMETOOLONG) : "File name is too long.";
    // 260 characters and more: vorsum matches nothing with them. One names this directory, one a
    // directory that does not exist, both looked up where the listed file is.
    for (const std::string& pattern :
         {PatternOfLength("", "f.txt", 260), PatternOfLength("", "*", 317), PatternOfLength("nosuch/", "*", 300)}) {
        SCOPED_TRACE(pattern.size());
        const ToolResult r = Check({kListing, pattern});
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, WithEol("vorcheck: " + pattern + ": " + tooLong + "\n"));
        EXPECT_EQ(r.status, 2);
    }
    // 259 is vorsum's longest, and checks as a short one does.
    const ToolResult r = Check({kListing, PatternOfLength("", "f.txt", 259)});
    EXPECT_EQ(r.out, WithEol("f.txt: OK\n"));
    EXPECT_EQ(r.status, 0);
}

TEST_F(VorcheckTest, EveryListedNameThatCannotNameAFileOfTheDirectoryIsMissing) {
    // The directory checked is work/; beside it, a file each name below might reach.
    fs::create_directory(dir.Path() / "work");
    fs::create_directory(dir.Path() / "work" / "sub");
    Put("outside", "o");
    Put("work/f.txt", "o");
    Put("work/b2", "o");
    Put("work/sub/x", "o");
    RunOptions here;
    here.program = CheckerPath();
    const ToolResult listed = RunTool({"f.txt"}, dir.Path() / "work", {});
    ASSERT_EQ(listed.status, 0);
    // A listing line but for its name: size, time and digest of the files above.
    const std::string head = listed.out.substr(0, listed.out.find("f.txt"));
    // In vorsum's order, as a listing line writes each; the two found files among them.
    const std::vector<std::string> names = {
        "..",                  // the directory above
        "../outside",          // a file beside it
        "./f.txt",             // a file of it, by a path
        "/etc/passwd",         // an absolute path
        "a\\x01",              // a control byte, which Windows refuses
        "b2",                  // found: OK
        "b2 ",                 // a trailing blank, which Windows drops
        "f.txt",               // found: OK
        std::string(256, 'n'), // longer than a Linux name may be
        "NUL",                 // Windows' device
        "nul.txt",             // the same device
        "sub/x",               // a file below it
        "sub\\\\x",            // the same by Windows' separator
    };
    std::string listing;
    std::string expected;
    for (const std::string& name : names) {
        listing += head + name + "\n";
        expected += name + (name == "b2" || name == "f.txt" ? ": OK\n" : ": MISSING\n");
    }
    dir.Write("saved/names.lst", listing);
    const ToolResult r = RunTool({"../saved/names.lst"}, dir.Path() / "work", here);
    EXPECT_EQ(r.out, WithEol(expected));
    EXPECT_EQ(r.err, WithEol("vorcheck: 0 FAILED, 11 MISSING, 0 NEW, 2 OK\n"));
    EXPECT_EQ(r.status, 1);
}

TEST_F(VorcheckTest, ADirectoryThatCannotBeSearchedEndsTheCheckWithTwo) {
    Put("a.txt", "a");
    Put("empty", "");
    SaveListing();
    ToolResult r = Check({kListing, "nosuch/*"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, WithEol("vorcheck: nosuch: " + NoSuchDirectory() + "\n"));
    EXPECT_EQ(r.status, 2);
    // A directory that exists but matches nothing is no such case: the listed file is not there.
    fs::create_directory(dir.Path() / "sub");
    r = Check({kListing, "sub/*"});
    EXPECT_EQ(r.out, WithEol("a.txt: MISSING\n"));
    EXPECT_EQ(r.status, 1);
}

TEST_F(VorcheckTest, UnreadableFilesAndDirectoriesSayWhy) {
    if (!NativeBuild()) GTEST_SKIP() << "modes and FIFOs are POSIX's";
    Put("a.txt", "a");
    Put("locked", "l");
    Put("pipe", "p");
    fs::create_directory(dir.Path() / "sub");
    Put("sub/b.txt", "b");
    SaveListing();
    RunOptions options;
    options.dropReadOverride = true;
    ASSERT_EQ(chmod((dir.Path() / "locked").c_str(), 0), 0);
    fs::remove(dir.Path() / "pipe");
    ASSERT_EQ(mkfifo((dir.Path() / "pipe").c_str(), 0644), 0);
    ToolResult r = Check({kListing}, options);
    EXPECT_EQ(r.out, "a.txt: OK\nlocked: FAILED open or read\npipe: FAILED open or read\n");
    EXPECT_EQ(r.err, std::string("vorcheck: locked: ") + std::strerror(EACCES) + "\nvorcheck: pipe: " +
                         std::strerror(ENODEV) + "\nvorcheck: 2 FAILED, 0 MISSING, 0 NEW, 1 OK\n");
    EXPECT_EQ(r.status, 1);
    // A directory the user may not read ends the check before any file is read.
    ASSERT_EQ(chmod((dir.Path() / "sub").c_str(), 0), 0);
    const std::string inner = (dir.Path() / "saved" / "inner.lst").string();
    dir.Write("saved/inner.lst", "           1  2001-02-03  04:05:06  "
                                 "0BDF2B0D0A50DB3E5B0B2D7B9A6D1E3A9A5C9F10  b.txt\n");
    // Columns: the directory's mode (none at all; read but not search).
    for (const mode_t mode : {mode_t{0}, mode_t{0644}}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(chmod((dir.Path() / "sub").c_str(), mode), 0);
        r = Check({inner, "sub/*"}, options);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string("vorcheck: sub: ") + std::strerror(EACCES) + "\n");
        EXPECT_EQ(r.status, 2);
    }
    chmod((dir.Path() / "sub").c_str(), 0755);
}

// The same failures among files large enough to be in flight on workers when they are met: each
// verdict and its reason still stand in the listing's order, as one thread gives them.
TEST_F(VorcheckTest, FailuresAmongFilesInFlightSayWhyInOrderWithAnyNumberOfWorkers) {
    if (!NativeBuild()) GTEST_SKIP() << "modes and FIFOs are POSIX's";
    for (const char* name : {"b1.bin", "b2.bin", "b3.bin", "z.bin"}) Put(name, std::string(2 << 20, name[1]));
    for (const char* name : {"locked", "m_dir", "pipe"}) Put(name, std::string(8 << 10, name[0]));
    SaveListing();
    ASSERT_EQ(chmod((dir.Path() / "locked").c_str(), 0), 0);
    fs::remove(dir.Path() / "m_dir");
    fs::create_directory(dir.Path() / "m_dir");
    fs::remove(dir.Path() / "pipe");
    ASSERT_EQ(mkfifo((dir.Path() / "pipe").c_str(), 0644), 0);
    Put("b2.bin", std::string(2 << 20, 'x'));
    // Columns: VORSUM_THREADS.
    for (const char* threads : {"1", "8"}) {
        SCOPED_TRACE(threads);
        RunOptions options;
        options.dropReadOverride = true;
        options.env = {{"VORSUM_THREADS", threads}};
        const ToolResult r = Check({kListing}, options);
        EXPECT_EQ(r.out, "b1.bin: OK\nb2.bin: FAILED\nb3.bin: OK\nlocked: FAILED open or read\n"
                         "m_dir: FAILED open or read\npipe: FAILED open or read\nz.bin: OK\n");
        EXPECT_EQ(r.err, std::string("vorcheck: locked: ") + std::strerror(EACCES) + "\nvorcheck: m_dir: " +
                             std::strerror(EISDIR) + "\nvorcheck: pipe: " + std::strerror(ENODEV) +
                             "\nvorcheck: 4 FAILED, 0 MISSING, 0 NEW, 3 OK\n");
        EXPECT_EQ(r.status, 1);
    }
}

TEST_F(VorcheckTest, NamesEqualButForCaseAreOneFileOnWindows) {
    Put("README", "r");
    SaveListing();
    fs::rename(dir.Path() / "README", dir.Path() / "Readme");
    ToolResult r = Check({kListing});
    if (NativeBuild()) {
        EXPECT_EQ(r.out, "README: MISSING\nReadme: NEW\n");
        EXPECT_EQ(r.status, 1);
    } else {
        // Windows opens README as Readme: one file, unchanged.
        EXPECT_EQ(r.out, "README: OK\r\n");
        EXPECT_EQ(r.status, 0);
    }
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
        std::string err;      // after "vorcheck: " and the listing's name
    };
    const Refused cases[] = {
        {"not a listing line", a + "junk\n" + b, "", ":2: not a listing line\n"},
        {"a line cut short", a + b.substr(0, 30), "", ":2: not a listing line\n"},
        {"the time column left out", "           3  8EB208F7E05D987A9B044A8E98C6B087F15A0BFC  a\n", "", ":1: not a listing line\n"},
        {"a blank line between lines", a + "\n" + b, "", ":2: not a listing line\n"},
        {"a name listed twice", a + b + b, "", ":3: name listed twice\n"},
        {"not in vorsum's order", b + a, "", ":2: out of order\n"},
        {"no such listing", "", "saved/nosuch.lst", std::string(": ") + std::strerror(ENOENT) + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = c.path.empty() ? "saved/bad.lst" : c.path;
        if (c.path.empty()) dir.Write(path, c.listing);
        ToolResult r = Check({path});
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, WithEol("vorcheck: " + path + c.err));
        EXPECT_EQ(r.status, 2);
        if (!c.path.empty()) continue;
        RunOptions piped;
        piped.inputPath = (dir.Path() / path).string();
        r = Check({"-"}, piped);
        EXPECT_EQ(r.err, WithEol("vorcheck: -" + c.err));
        EXPECT_EQ(r.status, 2);
    }
    if (!NativeBuild()) return;
    // A directory given as the listing: the system's word for reading one.
    ToolResult r = Check({"saved"});
    EXPECT_EQ(r.err, std::string("vorcheck: saved: ") + std::strerror(EISDIR) + "\n");
    EXPECT_EQ(r.status, 2);
}

TEST_F(VorcheckTest, OutputThatCannotBeWrittenEndsWithTwo) {
    if (!NativeBuild()) GTEST_SKIP() << "/dev/full is Linux's";
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    Put("a", "abc");
    SaveListing();
    RunOptions full;
    full.output = Output::File;
    full.outputPath = "/dev/full";
    // Reported as every report of vorcheck is, naming it and the stream.
    const std::string noSpace = std::string("vorcheck: standard output: ") + std::strerror(ENOSPC) + "\n";
    ToolResult r = Check({kListing}, full);
    EXPECT_EQ(r.err, noSpace);
    EXPECT_EQ(r.status, 2);
    // So does the usage screen asked for, and the version.
    for (const char* asked : {"--help", "--version"}) {
        r = Check({asked}, full);
        EXPECT_EQ(r.err, noSpace) << asked;
        EXPECT_EQ(r.status, 2) << asked;
    }
    // A standard error that cannot be written loses the reasons and the summary: 2, not 1.
    Put("a", "abd");
    RunOptions shell;
    shell.program = "/bin/sh";
    r = RunTool({"-c", "exec \"$0\" \"$@\" 2>/dev/full", CheckerPath(), kListing}, dir.Path(), shell);
    EXPECT_EQ(r.out, "a: FAILED\n");
    EXPECT_EQ(r.status, 2);
    // With nothing to report it has nothing to lose.
    SaveListing();
    r = RunTool({"-c", "exec \"$0\" \"$@\" 2>/dev/full", CheckerPath(), kListing}, dir.Path(), shell);
    EXPECT_EQ(r.out, "a: OK\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(VorcheckTest, OptionsAnywhereBeforeDoubleDash) {
    Put("a", "abc");
    SaveListing();
    // Asked for: on standard output, status 0, whatever else is given.
    std::string usage;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-h"}, {"--help"}, {"/?"}, {"-q", "-h"}, {"--help", "x", "y", "z"},
          {kListing, "*", "-h"}}) {
        SCOPED_TRACE(args[0]);
        ToolResult r = Check(args);
        EXPECT_NE(r.out.find(WithEol("Usage: vorcheck [-q] LISTING [wildcards]\n")), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        if (usage.empty()) usage = r.out;
        EXPECT_EQ(r.out, usage);
    }
    ToolResult version = Check({"--version"});
    // The package's version (packaging/, .ci/package.sh), one string everywhere.
    EXPECT_EQ(version.out, WithEol("vorcheck 1.0.0\n"));
    EXPECT_EQ(version.status, 0);

    // -q before or after the operands, or both.
    for (const std::vector<std::string>& args : {std::vector<std::string>{kListing, "-q"}, {"-q", kListing},
                                                 {kListing, "--quiet", "*"}, {"-q", "-q", kListing}}) {
        ToolResult r = Check(args);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }

    // A wrong use: one line saying what was wrong and where to look, status 2, nothing checked.
    struct Wrong {
        std::vector<std::string> args;
        std::string err;
    };
    const std::string look = "; 'vorcheck --help' tells how to use it\n";
    const Wrong wrongs[] = {
        {{}, "vorcheck: no listing given" + look},
        {{"-q"}, "vorcheck: no listing given" + look},
        {{kListing, "--bogus"}, "vorcheck: unknown option '--bogus'; 'vorcheck --help' lists them\n"},
        {{"-x", kListing}, "vorcheck: unknown option '-x'; 'vorcheck --help' lists them\n"},
        {{kListing, "*", "extra"}, "vorcheck: one listing and one pattern at most: 'extra' is a third" + look},
    };
    for (const auto& w : wrongs) {
        SCOPED_TRACE(w.err);
        ToolResult r = Check(w.args);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, WithEol(w.err));
        EXPECT_EQ(r.status, 2);
    }

    // After "--", a listing or a pattern may start with '-' (a listing in the directory is passed over).
    dir.Write("-dash.lst", ReadWholeFile(dir.Path() / kListing));
    ToolResult r = Check({"--", "-dash.lst"});
    EXPECT_EQ(r.out, WithEol("a: OK\n"));
    EXPECT_EQ(r.status, 0);
    Put("-h", "x");
    r = Check({kListing, "--", "-h"});
    EXPECT_EQ(r.out, WithEol("-h: NEW\n"));
    EXPECT_EQ(r.status, 1);
}

}  // namespace
