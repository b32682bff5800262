// vorcheck of a tree, on both builds: a tree listed by vorsum with `t/**/*`, changed at several
// levels, and checked against that listing with the same pattern. A file moved between folders is
// missing where it was and new where it is; a folder gone takes its files with it; a folder that
// cannot be read fails its files, never makes them missing.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/RunTool.h"
#include "support/TreeFiles.h"

namespace {

namespace fs = std::filesystem;

// The tree below t/, in vorsum's order (worked out by hand: a folder's contents where its name
// sorts among the files beside it).
const char* const kTree[] = {
    "a/b/c/three.txt", "a/b/two.txt", "a/one.txt",     "dest/d.txt", "gone/deeper/g2.txt",
    "gone/g1.txt",     "locked/in/l2.txt", "locked/l1.txt", "move/m.txt", "top.txt",
};

class TreeCheckTest : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        if (IsSkipped()) return;
        if (CheckerPath().empty()) GTEST_SKIP() << "VORCHECK_BIN is not set: point it at the vorcheck binary";
    }

    // The tree in a fresh directory of its own, and vorsum's listing of it saved beside it.
    static void MakeAndList(const TempDir& where, const std::vector<std::string>& extra = {}) {
        for (const char* path : kTree) PutTreeFile(where, std::string("t/") + path, path);
        for (const std::string& path : extra) PutTreeFile(where, "t/" + path, path);
        const ToolResult r = RunTool({"t/**/*"}, where.Path());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        fs::create_directory(where.Path() / "saved");
        where.Write("saved/listing.lst", r.out);
    }

    static ToolResult Check(const std::vector<std::string>& args, const fs::path& where) {
        RunOptions options{.program = CheckerPath()};
        // A folder of mode 000 binds root as any other user.
        options.dropReadOverride = true;
        return RunTool(args, where, options);
    }

    // The list of files every one of which is OK, for vorcheck without -q.
    static std::string AllOk() {
        std::string text;
        for (const char* path : kTree) text += std::string(path) + ": OK\n";
        return text;
    }
};

// Each change alone, then all at once. Columns: what is done to the tree (below t/), what vorcheck
// -q prints, its reports and summary on standard error, its status.
struct Change {
    const char* what;
    std::function<void(const fs::path& t)> make;
    std::string out;
    std::string err;
    int status;
};

// The walk's report of the folder it may not read, named as the pattern names it ("t/locked"),
// then the reason for each of its listed files, as for any file that cannot be read.
std::string LockedReport(const std::string& typed) {
    const std::string denied = std::string(": ") + (NativeBuild() ? std::strerror(EACCES) : "Access denied.") + "\n";
    return "vorcheck: " + typed + "locked" + denied + "vorcheck: locked/in/l2.txt" + denied + "vorcheck: locked/l1.txt" +
           denied;
}

void Move(const fs::path& t) { fs::rename(t / "move" / "m.txt", t / "dest" / "m.txt"); }
void RemoveFolder(const fs::path& t) { fs::remove_all(t / "gone"); }
void AddTwoDown(const fs::path& t) {
    std::ofstream(t / "a" / "b" / "new.txt") << "new";
}
// The same size and time: only the digest tells.
void EditThreeDown(const fs::path& t) {
    const fs::path file = t / "a" / "b" / "c" / "three.txt";
    std::ofstream(file, std::ios::binary | std::ios::in) << "A";
    using namespace std::chrono;
    fs::last_write_time(file, fs::file_time_type::clock::from_sys(sys_seconds{seconds{kTreeTime}}));
}
// A file where a folder was, and a folder (with a file in it) where a file was.
void FolderToFile(const fs::path& t) {
    fs::remove_all(t / "gone");
    std::ofstream(t / "gone") << "now a file";
}
void FileToFolder(const fs::path& t) {
    fs::remove(t / "top.txt");
    fs::create_directory(t / "top.txt");
    std::ofstream(t / "top.txt" / "x") << "x";
}
// The system's text for a folder where a file was: the C library's, or Windows' own.
std::string IsAFolder() { return NativeBuild() ? std::strerror(EISDIR) : "Access denied."; }
void Lock(const fs::path& t) { ASSERT_EQ(chmod((t / "locked").c_str(), 0), 0); }

TEST_F(TreeCheckTest, EachChangeAtEachLevelGetsItsVerdict) {
    const Change changes[] = {
        {"moved to another folder", Move, "dest/m.txt: NEW\nmove/m.txt: MISSING\n",
         "vorcheck: 0 FAILED, 1 MISSING, 1 NEW, 9 OK\n", 1},
        {"a folder removed", RemoveFolder, "gone/deeper/g2.txt: MISSING\ngone/g1.txt: MISSING\n",
         "vorcheck: 0 FAILED, 2 MISSING, 0 NEW, 8 OK\n", 1},
        {"a file added two levels down", AddTwoDown, "a/b/new.txt: NEW\n",
         "vorcheck: 0 FAILED, 0 MISSING, 1 NEW, 10 OK\n", 1},
        {"a file changed three levels down", EditThreeDown, "a/b/c/three.txt: FAILED\n",
         "vorcheck: 1 FAILED, 0 MISSING, 0 NEW, 9 OK\n", 1},
        {"a folder become a file", FolderToFile,
         "gone: NEW\ngone/deeper/g2.txt: MISSING\ngone/g1.txt: MISSING\n",
         "vorcheck: 0 FAILED, 2 MISSING, 1 NEW, 8 OK\n", 1},
        {"a file become a folder", FileToFolder, "top.txt: FAILED open or read\ntop.txt/x: NEW\n",
         "vorcheck: top.txt: " + IsAFolder() + "\nvorcheck: 1 FAILED, 0 MISSING, 1 NEW, 9 OK\n", 1},
        {"a folder that cannot be read", Lock,
         "locked/in/l2.txt: FAILED open or read\nlocked/l1.txt: FAILED open or read\n",
         LockedReport("t/") + "vorcheck: 2 FAILED, 0 MISSING, 0 NEW, 8 OK\n", 1},
        {"all but the lock at once",
         [](const fs::path& t) {
             Move(t);
             RemoveFolder(t);
             AddTwoDown(t);
             EditThreeDown(t);
         },
         "a/b/c/three.txt: FAILED\na/b/new.txt: NEW\ndest/m.txt: NEW\ngone/deeper/g2.txt: MISSING\n"
         "gone/g1.txt: MISSING\nmove/m.txt: MISSING\n",
         "vorcheck: 1 FAILED, 3 MISSING, 2 NEW, 6 OK\n", 1},
        {"all at once",
         [](const fs::path& t) {
             Move(t);
             RemoveFolder(t);
             AddTwoDown(t);
             EditThreeDown(t);
             Lock(t);
         },
         "a/b/c/three.txt: FAILED\na/b/new.txt: NEW\ndest/m.txt: NEW\ngone/deeper/g2.txt: MISSING\n"
         "gone/g1.txt: MISSING\nlocked/in/l2.txt: FAILED open or read\nlocked/l1.txt: FAILED open or read\n"
         "move/m.txt: MISSING\n",
         LockedReport("t/") + "vorcheck: 3 FAILED, 3 MISSING, 2 NEW, 4 OK\n", 1},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        TempDir where;
        MakeAndList(where);
        const fs::path t = where.Path() / "t";
        c.make(t);
        const ToolResult r = Check({"-q", "saved/listing.lst", "t/**/*"}, where.Path());
        EXPECT_EQ(r.out, WithEol(c.out));
        EXPECT_EQ(r.err, WithEol(c.err));
        EXPECT_EQ(r.status, c.status);
        // From inside the tree, with no directory before `**`: the same verdicts, the folder named
        // from there.
        const ToolResult inside = Check({"-q", "../saved/listing.lst", "**/*"}, t);
        EXPECT_EQ(inside.out, r.out);
        std::string err = c.err;
        if (const std::size_t at = err.find("vorcheck: t/"); at != std::string::npos) err.erase(at + 10, 2);
        EXPECT_EQ(inside.err, WithEol(err));
        EXPECT_EQ(inside.status, c.status);
        chmod((t / "locked").c_str(), 0755);
    }
}

TEST_F(TreeCheckTest, AnUnchangedTreeIsAllOk) {
    MakeAndList(dir);
    for (const char* threads : {"1", "8"}) {
        SCOPED_TRACE(std::string("VORSUM_THREADS=") + threads);
        RunOptions options{.program = CheckerPath(), .env = {{"VORSUM_THREADS", threads}}};
        const ToolResult r = RunTool({"saved/listing.lst", "t/**/*"}, dir.Path(), options);
        EXPECT_EQ(r.out, WithEol(AllOk()));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

// A narrower wildcard checks the files it matches: a listed file it does not match is not checked
// while it is there, and missing when it is gone; a new one it does not match is not seen.
TEST_F(TreeCheckTest, AWildcardNarrowerThanTheListingChecksWhatItMatchesAtEveryLevel) {
    MakeAndList(dir, {"a/data.bin", "a/b/gone.bin"});
    fs::remove(dir.Path() / "t" / "a" / "b" / "gone.bin");
    PutTreeFile(dir, "t/a/b/c/new.txt", "new");
    PutTreeFile(dir, "t/a/b/c/new.bin", "new");
    PutTreeFile(dir, "t/a/data.bin", "changed, and not checked");
    const ToolResult r = Check({"-q", "saved/listing.lst", "t/**/*.txt"}, dir.Path());
    EXPECT_EQ(r.out, WithEol("a/b/c/new.txt: NEW\na/b/gone.bin: MISSING\n"));
    EXPECT_EQ(r.err, WithEol("vorcheck: 0 FAILED, 1 MISSING, 1 NEW, 10 OK\n"));
    EXPECT_EQ(r.status, 1);
}

// vorsum > t/sub/tree.lst: the listing is in the tree it lists (empty while vorsum walks), and
// is the one file vorcheck does not check, by any path; a copy of it elsewhere is another file.
TEST_F(TreeCheckTest, AListingSavedInTheTreeItListsIsNotChecked) {
    MakeAndList(dir);
    dir.Write("t/a/b/tree.lst", "");
    RunOptions saving{.output = Output::File, .outputPath = (dir.Path() / "t/a/b/tree.lst").string()};
    ASSERT_EQ(RunTool({"t/**/*"}, dir.Path(), saving).status, 0);
    for (const char* listing : {"t/a/b/tree.lst", "./t/a/../a/b/tree.lst"}) {
        SCOPED_TRACE(listing);
        const ToolResult r = Check({listing, "t/**/*"}, dir.Path());
        EXPECT_EQ(r.out, WithEol(AllOk()));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    // On standard input it is the same file (not under Wine, which cannot describe a standard
    // input it inherited from the host).
    if (NativeBuild()) {
        RunOptions piped{.program = CheckerPath(), .inputPath = (dir.Path() / "t/a/b/tree.lst").string()};
        const ToolResult r = RunTool({"-", "t/**/*"}, dir.Path(), piped);
        EXPECT_EQ(r.out, AllOk());
        EXPECT_EQ(r.status, 0);
    }
    const ToolResult copy = Check({"saved/listing.lst", "t/**/*"}, dir.Path());
    std::string expected = AllOk();
    expected.insert(expected.find("a/b/two.txt"), "a/b/tree.lst: NEW\n");
    EXPECT_EQ(copy.out, WithEol(expected));
    EXPECT_EQ(copy.status, 1);
}

// vorsum never lists a path below the directory with an empty, "." or ".." component: a listed
// name with one cannot name a file of the tree, whatever file it reaches (outside the tree, or
// another listed file by another path), and is missing, as on one level.
TEST_F(TreeCheckTest, AListedNameThatCannotBeAPathBelowTheDirectoryIsMissing) {
    PutTreeFile(dir, "w/outside", "o");
    PutTreeFile(dir, "w/t/top.txt", "top");
    PutTreeFile(dir, "w/t/a/one.txt", "one");
    const ToolResult listed = RunTool({"t/**/*"}, dir.Path() / "w");
    ASSERT_EQ(listed.status, 0);
    // A listing line but for its name (the digest needs not fit: such a name is never read).
    const std::string head = listed.out.substr(0, listed.out.find("a/one.txt"));
    const std::string rest = listed.out;
    // Each sorts before a/one.txt: "", "." and ".." before any other component.
    for (const char* odd : {"../outside", "./top.txt", "a//one.txt", "a/./one.txt", "a/../top.txt"}) {
        SCOPED_TRACE(odd);
        dir.Write("odd.lst", head + odd + Eol() + rest);
        const ToolResult r = Check({"../odd.lst", "t/**/*"}, dir.Path() / "w");
        EXPECT_EQ(r.out, WithEol(std::string(odd) + ": MISSING\na/one.txt: OK\ntop.txt: OK\n"));
        EXPECT_EQ(r.err, WithEol("vorcheck: 0 FAILED, 1 MISSING, 0 NEW, 2 OK\n"));
        EXPECT_EQ(r.status, 1);
    }
}

}  // namespace
