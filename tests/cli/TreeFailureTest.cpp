// What a tree's walk cannot list: a folder it may not read (on both builds), and a path below the
// pattern's directory longer than a record takes (natively). Each is reported on standard error
// naming it, the rest of the tree is listed, and the status is -10 (the shell sees 246), with any
// number of threads.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/Listing.h"
#include "support/OpensslDigests.h"
#include "support/RunTool.h"
#include "support/TreeFiles.h"

namespace {

namespace fs = std::filesystem;

// The lines of text (each ended by '\n'), sorted: the walk's reports, whose order among
// themselves is the walk's business.
std::vector<std::string> SortedLines(const std::string& text, const std::string& eol = "\n") {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(eol, start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + eol.size();
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

class TreeFailureTest : public CliTest {
protected:
    // The paths of 259 bytes and more below the directory: natively only, for the Windows build's
    // full paths reach MAX_PATH before the paths below the directory do.
    void SkipUnlessNative() {
        if (!NativeBuild()) GTEST_SKIP() << "the Windows build's full paths reach MAX_PATH first";
    }

    // The listing line of file (below dir) listed as name, its digest openssl's.
    std::string Line(const std::string& file, const std::string& name) {
        const std::optional<std::string> digest = OpensslDigestOfFile((dir.Path() / file).string());
        EXPECT_TRUE(digest) << "openssl cannot digest " << file;
        return TreeLine(fs::file_size(dir.Path() / file), digest.value_or("?"), name) + Eol();
    }

    // Takes every right away from path, for this test's life.
    void Lock(const std::string& path) {
        ASSERT_EQ(chmod((dir.Path() / path).c_str(), 0), 0);
        locked.push_back(dir.Path() / path);
    }
    void TearDown() override {
        for (const fs::path& path : locked) chmod(path.c_str(), 0755);
    }

    std::vector<fs::path> locked;
};

TEST_F(TreeFailureTest, AFolderThatCannotBeReadIsReportedAndTheRestListed) {
    PutTreeFile(dir, "u/ok.txt", "ok");
    PutTreeFile(dir, "u/locked/in.txt", "in");
    PutTreeFile(dir, "u/locked/deeper/x.txt", "x");
    // Natively a backslash, escaped in the report as in a listing; Windows names hold none.
    const std::string shut = NativeBuild() ? "c\\d" : "cd";
    const std::string shutReported = NativeBuild() ? "c\\\\d" : "cd";
    PutTreeFile(dir, "u/m/n/" + shut + "/y.txt", "y");
    PutTreeFile(dir, "u/m/n/z.txt", "z");
    PutTreeFile(dir, "u/zz/after.txt", "after");
    const std::string listed = Line("u/m/n/z.txt", "m/n/z.txt") + Line("u/ok.txt", "ok.txt") +
                               Line("u/zz/after.txt", "zz/after.txt");
    Lock("u/locked");
    Lock("u/m/n/" + shut);
    // The system's text: the C library's, or Windows' own.
    const std::string denied = std::string(": ") + (NativeBuild() ? std::strerror(EACCES) : "Access denied.");
    const std::string absolute = (dir.Path() / "u").string();
    // Columns: where it runs, the pattern, the folder's name as the report begins it: the pattern's
    // directory as typed.
    struct Case {
        std::string where, pattern, typed;
    };
    const Case cases[] = {
        {".", "u/**/*", "u/"},
        {".", "./u/**/*", "./u/"},
        {".", absolute + "/**/*", absolute + "/"},
        {"u", "**/*", ""},
    };
    for (const Case& c : cases) {
        for (const char* threads : {"1", "8"}) {
            SCOPED_TRACE(c.pattern + " VORSUM_THREADS=" + threads);
            RunOptions options{.env = {{"VORSUM_THREADS", threads}}};
            options.dropReadOverride = true;
            const ToolResult r = RunTool({c.pattern}, dir.Path() / c.where, options);
            EXPECT_EQ(r.out, listed);
            EXPECT_EQ(SortedLines(r.err, Eol()),
                      (std::vector<std::string>{c.typed + "locked" + denied, c.typed + "m/n/" + shutReported + denied}));
            EXPECT_EQ(r.status, -10);  // 246 to the shell
        }
    }
    // A failed output outranks an incomplete listing.
    if (NativeBuild() && fs::exists("/dev/full")) {
        RunOptions full{.output = Output::File, .outputPath = "/dev/full"};
        full.dropReadOverride = true;
        EXPECT_EQ(RunTool({"u/**/*"}, dir.Path(), full).status, -7);
    }
}

// The tree's own directory is one of its folders: unreadable, it is reported by its name as typed
// and the listing, empty, is incomplete. (vorcheck refuses such a directory before any check, as
// it refuses one level's.)
TEST_F(TreeFailureTest, TheTreesOwnDirectoryUnreadableIsReportedToo) {
    PutTreeFile(dir, "u/in.txt", "in");
    PutTreeFile(dir, "u/deeper/x.txt", "x");
    Lock("u");
    const std::string denied = std::string(": ") + (NativeBuild() ? std::strerror(EACCES) : "Access denied.");
    RunOptions options;
    options.dropReadOverride = true;
    const ToolResult r = RunTool({"u/**/*"}, dir.Path(), options);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, WithEol("u" + denied + "\n"));
    EXPECT_EQ(r.status, -10);
    if (CheckerPath().empty()) return;
    // Its digest is never compared: the check stops before any file is read.
    dir.Write("u.lst", TreeLine(2, "0BDC9D2D256B3EE9DAAE347BE6F4DC835A467FFE", "in.txt") + "\n");
    options.program = CheckerPath();
    const ToolResult checked = RunTool({"u.lst", "u/**/*"}, dir.Path(), options);
    EXPECT_EQ(checked.out, "");
    EXPECT_EQ(checked.err, WithEol("vorcheck: u" + denied + "\n"));
    EXPECT_EQ(checked.status, 2);
}

TEST_F(TreeFailureTest, APathBelowTheDirectoryOverTwoHundredFiftyNineBytesIsReportedNotCut) {
    SkipUnlessNative();
    if (IsSkipped()) return;
    // Below L/: p/ and a folder of 120 bytes, then names that make paths of 259 bytes (listed
    // whole) and 260 (reported): a file each, and a file f in a folder each.
    const std::string folder = "p/" + std::string(120, 'x') + "/";
    const std::string fits = folder + std::string(136, 'y');
    const std::string over = folder + std::string(137, 'z');
    const std::string fitsBelow = folder + std::string(134, 'w') + "/f";
    const std::string overBelow = folder + std::string(135, 'v') + "/f";
    ASSERT_EQ(fits.size(), 259u);
    ASSERT_EQ(over.size(), 260u);
    ASSERT_EQ(fitsBelow.size(), 259u);
    ASSERT_EQ(overBelow.size(), 260u);
    for (const std::string& path : {fits, over, fitsBelow, overBelow}) PutTreeFile(dir, "L/" + path, path.substr(255));
    PutTreeFile(dir, "L/q.txt", "q");
    const std::string tooLong = std::string(": ") + std::strerror(ENAMETOOLONG);
    for (const char* threads : {"1", "8"}) {
        SCOPED_TRACE(std::string("VORSUM_THREADS=") + threads);
        const ToolResult r = RunTool({"L/**/*"}, dir.Path(), {.env = {{"VORSUM_THREADS", threads}}});
        // In the folder of 120: v... (over), w... (fits), y... (fits), z... (over); then q.txt.
        EXPECT_EQ(r.out, Line("L/" + fitsBelow, fitsBelow) + Line("L/" + fits, fits) + Line("L/q.txt", "q.txt"));
        EXPECT_EQ(SortedLines(r.err), (std::vector<std::string>{"L/" + overBelow + tooLong, "L/" + over + tooLong}));
        EXPECT_EQ(r.status, -10);
    }
}

// A folder whose own path is too long: reported naming the folder (or what is in it), and nothing
// of it listed.
TEST_F(TreeFailureTest, AFolderWhosePathIsTooLongIsReportedAndLeftOut) {
    SkipUnlessNative();
    if (IsSkipped()) return;
    const std::string folder = "p/" + std::string(120, 'x') + "/" + std::string(140, 'u');
    PutTreeFile(dir, "L/" + folder + "/f", "f");
    PutTreeFile(dir, "L/q.txt", "q");
    const ToolResult r = RunTool({"L/**/*"}, dir.Path());
    EXPECT_EQ(r.out, Line("L/q.txt", "q.txt"));
    const std::string tooLong = std::string(": ") + std::strerror(ENAMETOOLONG) + "\n";
    EXPECT_EQ(r.err.rfind("L/" + folder, 0), 0u) << r.err;
    EXPECT_TRUE(r.err.size() > tooLong.size() && r.err.compare(r.err.size() - tooLong.size(), tooLong.size(), tooLong) == 0)
        << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one report: " << r.err;
    EXPECT_EQ(r.status, -10);
}

}  // namespace
