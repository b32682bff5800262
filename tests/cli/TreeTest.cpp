// Trees (a `**` directory in the pattern) end to end, on both builds (the Windows one under Wine):
// every file below the pattern's directory, by its path below it, in component order, each line as
// the oracle (rhash) and the hand-worked order say; the same for any number of threads, engine and
// readers; the patterns that narrow a tree, and the `**` that is no tree; and vorcheck of such a
// listing.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/Listing.h"
#include "support/PseudoRandom.h"
#include "support/RhashDigests.h"
#include "support/RunTool.h"
#include "support/ToolEngines.h"
#include "support/TreeFiles.h"

namespace {

namespace fs = std::filesystem;

// The deep chain: deep/d/d/.../d, forty folders; mid.txt in the twentieth, leaf.txt in the last.
std::string Chain(int folders) {
    std::string path = "deep";
    for (int i = 1; i < folders; ++i) path += "/d";
    return path;
}
const std::string kLeaf = Chain(40) + "/leaf.txt";
const std::string kMid = Chain(20) + "/mid.txt";

// Every file of the tree t/ in the order worked out by hand: component by component, each folded
// to lower case first and then by bytes, a component that ends first the smaller (so a folder's
// contents stand where its name sorts, as if '/' came before every other character). Entries
// marked native are made only natively: case twins, which Windows takes for one name.
struct Listed {
    std::string name;
    bool nativeOnly;
};
const std::vector<Listed>& HandOrder() {
    static const std::vector<Listed> order = {
        {".hd/h.txt", false},   // '.' (2E) before '_' (5F) before letters; "hd" < "hidden"
        {".hidden", false},
        {"_d/big2.bin", false},
        {"_d/f.txt", false},
        {"A/z.txt", true},      // A/ and a/ fold alike: bytes decide, all of A/ first
        {"a/b", false},         // a/ before a! (21), a-b (2D), a.b (2E), a0 (30): it ends first
        {"a/c.txt", false},
        {"a!", false},
        {"a-b", false},
        {"a.b", false},
        {"a0", false},
        {"AB", true},           // AB and ab fold alike: bytes decide
        {"ab", false},
        {"B/x.txt", false},     // folded, B comes after ab
        {kLeaf, false},         // d/ before mid.txt in the twentieth folder
        {kMid, false},
        {"flink", false},       // a link to top.txt: followed, as links to files are
        {"notes.txt/in.dat", false},  // a folder matching *.txt: walked, not listed
        {"notes.txt/in.txt", false},
        {"sub/deeper/big1.bin", false},
        {"sub/deeper/deepest/w.txt", false},
        {"sub/deeper/z.txt", false},
        {"sub/deeper.txt", false},  // after all of deeper/, though '.' < '/'
        {"sub/UP.TXT", false},
        {"sub/x.txt", false},
        {"sub/y.dat", false},
        {"top.txt", false},
        {"with space/s.txt", false},
        {"\xC3\xA9/e.txt", false},  // é/: its bytes (C3 A9) after every ASCII one
    };
    return order;
}

// The hand order's names this build lists.
std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const Listed& l : HandOrder())
        if (NativeBuild() || !l.nativeOnly) names.push_back(l.name);
    return names;
}

// Those of them whose file name (the last component) passes keep.
template <typename Keep>
std::vector<std::string> NamesWhere(Keep keep) {
    std::vector<std::string> names;
    for (const std::string& name : Names())
        if (keep(name.substr(name.rfind('/') + 1))) names.push_back(name);
    return names;
}

bool EndsInTxt(const std::string& file) {
    if (file.size() < 4) return false;
    std::string end = file.substr(file.size() - 4);
    for (char& c : end) c = static_cast<char>(c | 0x20);
    return end == ".txt";
}

class TreeTest : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        if (IsSkipped()) return;
        MakeTree();
        std::string why;
        digests = RhashDigests(dir.Path(), "t", why);
        ASSERT_FALSE(digests.empty()) << why;
        // The oracle saw exactly the files of the hand order: the fixture is what it says.
        std::vector<std::string> sorted = Names();
        std::sort(sorted.begin(), sorted.end());
        std::vector<std::string> seen;
        for (const auto& [name, digest] : digests) seen.push_back(name);
        ASSERT_EQ(seen, sorted);
    }

    void Put(const std::string& path, const std::string& bytes) {
        PutTreeFile(dir, "t/" + path, bytes);
        sizes[path] = bytes.size();
    }

    void MakeTree() {
        // Each file's bytes its own, so that a line with another's digest shows.
        std::uint32_t seed = 1;
        for (const Listed& l : HandOrder()) {
            if (l.nativeOnly || l.name.find("big") != std::string::npos || l.name == "flink") continue;
            Put(l.name, l.name + " " + PseudoRandom(seed % 7, seed));
            ++seed;
        }
        // Large enough to be in flight on workers while the walk goes on.
        Put("_d/big2.bin", PseudoRandom(3'000'000, 91));
        Put("sub/deeper/big1.bin", PseudoRandom(200'000, 92));
        // Empty folders, one of them nested.
        fs::create_directories(dir.Path() / "t" / "empty");
        fs::create_directories(dir.Path() / "t" / "e1" / "e2" / "e3");
        // A link to a folder, a link loop and a link to a file; only the last is listed (on
        // Windows, Wine shows the links to folders as reparse points, not entered).
        fs::create_directory_symlink("a", dir.Path() / "t" / "lnk");
        fs::create_directory_symlink(".", dir.Path() / "t" / "sub" / "loop");
        fs::create_symlink("top.txt", dir.Path() / "t" / "flink");
        sizes["flink"] = sizes["top.txt"];
        if (!NativeBuild()) return;
        Put("A/z.txt", "upper twin");
        Put("AB", "upper file twin");
    }

    // The whole listing expected of names, in the build's line ends: names below t/below.
    std::string Expected(const std::vector<std::string>& names, const std::string& below = "") const {
        std::map<std::string, std::uint64_t> belowSizes;
        std::map<std::string, std::string> belowDigests;
        for (const std::string& name : names) {
            if (sizes.count(below + name) != 0) belowSizes[name] = sizes.at(below + name);
            if (digests.count(below + name) != 0) belowDigests[name] = digests.at(below + name);
        }
        return TreeListing(names, belowSizes, belowDigests, Eol());
    }

    std::map<std::string, std::uint64_t> sizes;
    std::map<std::string, std::string> digests;
};

TEST_F(TreeTest, EveryFileBelowTheDirectoryIsListedByItsPathInComponentOrder) {
    const ToolResult r = RunTool({"t/**/*"}, dir.Path());
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // The oracle's files and digests, whatever the order; then the order; then every byte.
    std::map<std::string, std::string> listed;
    for (const ListingLine& l : ParseListing(r.out)) {
        EXPECT_TRUE(listed.emplace(l.name, l.digest).second) << "listed twice: " << l.name;
        EXPECT_EQ(l.size, sizes[l.name]) << l.name;
    }
    EXPECT_EQ(listed, digests);
    EXPECT_EQ(ListedNames(r.out), Names());
    EXPECT_EQ(r.out, Expected(Names()));
}

// However the tree's directory is named, and from wherever, the same listing.
TEST_F(TreeTest, TheDirectoryMayBeNamedAnyWayOrLeftOut) {
    // Columns: where it runs (below the test's directory), the pattern.
    std::vector<std::pair<std::string, std::string>> cases = {
        {".", "t/**/*"},
        {".", "t/**/*.*"},  // a final ".*" may match nothing
        {".", "./t/**/*"},
        {".", (dir.Path() / "t").string() + "/**/*"},
        {"t", "**/*"},       // no directory: the current one
        {"t", "./**/*"},
        {"t/sub", "../**/*"},
    };
    if (!NativeBuild()) {
        // Windows' own separator, alone or mixed, and a drive's current directory.
        cases.push_back({".", "t\\**\\*"});
        cases.push_back({".", "t/**\\*"});
        cases.push_back({"t", "**\\*"});
        cases.push_back({"t", "Z:**\\*"});
    }
    const std::string expected = Expected(Names());
    for (const auto& [where, pattern] : cases) {
        SCOPED_TRACE("in " + where + ": " + pattern);
        const ToolResult r = RunTool({pattern}, dir.Path() / where);
        EXPECT_EQ(r.out, expected);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

// The wildcard after `**/` picks file names at every level.
TEST_F(TreeTest, TheWildcardMatchesFileNamesAtEveryLevel) {
    // Columns: the pattern, the names listed.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"t/**/*.txt", NamesWhere(EndsInTxt)},
        {"t/**/x.txt", {"B/x.txt", "sub/x.txt"}},
        {"t/**/X.TXT", {"B/x.txt", "sub/x.txt"}},  // ASCII case folded, on both builds
        {"t/**/?.txt", NamesWhere([](const std::string& file) { return file.size() == 5 && EndsInTxt(file); })},
        {"t/**/*.dat", {"notes.txt/in.dat", "sub/y.dat"}},
        {"t/**/a?b", {"a-b", "a.b"}},
        {"t/**/\xC3\xA9", {}},  // a folder's name is never matched as a file's
        {"t/**/*.none", {}},
        {"t/**/", {}},  // no wildcard: no file's name
        {"t/sub/**/*", {"deeper/big1.bin", "deeper/deepest/w.txt", "deeper/z.txt", "deeper.txt", "UP.TXT",
                        "x.txt", "y.dat"}},
    };
    for (const auto& [pattern, names] : cases) {
        SCOPED_TRACE(pattern);
        const ToolResult r = RunTool({pattern}, dir.Path());
        EXPECT_EQ(ListedNames(r.out), names);
        EXPECT_EQ(r.out, Expected(names, pattern.rfind("t/sub/", 0) == 0 ? "sub/" : ""));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

// A pattern with no `**` folder is one level, as it always was.
TEST_F(TreeTest, APatternWithoutATreeFolderListsOneLevel) {
    std::vector<std::string> top = {".hidden", "a!", "a-b", "a.b", "a0", "ab", "flink", "top.txt"};
    if (NativeBuild()) top = {".hidden", "a!", "a-b", "a.b", "a0", "AB", "ab", "flink", "top.txt"};
    // Columns: the pattern, the names listed. `**` as a file name's wildcard is a `*`.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"t/*", top},
        {"t/**", top},
        {"t/**.txt", {"top.txt"}},
        {"t/sub/*", {"deeper.txt", "UP.TXT", "x.txt", "y.dat"}},
    };
    for (const auto& [pattern, names] : cases) {
        SCOPED_TRACE(pattern);
        const ToolResult r = RunTool({pattern}, dir.Path());
        EXPECT_EQ(ListedNames(r.out), names);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    // And with no pattern at all, in the tree's directory.
    const ToolResult r = RunTool({}, dir.Path() / "t");
    EXPECT_EQ(ListedNames(r.out), top);
    EXPECT_EQ(r.status, 0);
}

// Natively `*` is a name's byte like any other: a `**` that is not the directory part's last
// component names a folder called "**".
TEST_F(TreeTest, AnInnerDoubleStarIsAFolderNameNatively) {
    if (!NativeBuild()) GTEST_SKIP() << "Windows names may not hold '*'";
    PutTreeFile(dir, "lit/**/x/f", "f");
    PutTreeFile(dir, "lit/other/x/g", "g");
    ToolResult r = RunTool({"lit/**/x/*"}, dir.Path());
    EXPECT_EQ(ListedNames(r.out), std::vector<std::string>{"f"});
    EXPECT_EQ(r.status, 0);
    // As a tree's folder, the same "**" is one folder of the walk.
    r = RunTool({"lit/**/*"}, dir.Path());
    EXPECT_EQ(ListedNames(r.out), (std::vector<std::string>{"**/x/f", "other/x/g"}));
    EXPECT_EQ(r.status, 0);
    // Only the last "**" makes the tree: the one before it is the tree's directory's name.
    r = RunTool({"lit/**/**/*"}, dir.Path());
    EXPECT_EQ(ListedNames(r.out), std::vector<std::string>{"x/f"});
    EXPECT_EQ(r.status, 0);
}

// A folder met again below itself (here t/ bound onto t/sub/again) is walked once; a folder met
// twice elsewhere (t/o/ bound onto t/sub/copy) is two folders of the tree. The mounts live in a
// mount namespace of the run's own, gone with it.
TEST_F(TreeTest, AFolderMetAgainBelowItselfIsWalkedOnce) {
    if (!NativeBuild()) GTEST_SKIP() << "bind mounts are Linux's";
    if (!Launcher().empty()) GTEST_SKIP() << "the launcher would run unshare, not the tool: " << Launcher();
    if (std::system("unshare -m true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "cannot make a mount namespace (unshare -m): needs root";
    TempDir loop;
    PutTreeFile(loop, "t/x.txt", "x");
    PutTreeFile(loop, "t/sub/y.txt", "y");
    PutTreeFile(loop, "t/o/z.txt", "z");
    fs::create_directories(loop.Path() / "t" / "sub" / "again");
    fs::create_directories(loop.Path() / "t" / "sub" / "copy");
    std::string why;
    const std::map<std::string, std::string> oracle = RhashDigests(loop.Path(), "t", why);
    ASSERT_EQ(oracle.size(), 3u) << why;
    const std::map<std::string, std::uint64_t> ones = {{"o/z.txt", 1}, {"sub/copy/z.txt", 1}, {"sub/y.txt", 1}, {"x.txt", 1}};
    std::map<std::string, std::string> known = oracle;
    known["sub/copy/z.txt"] = oracle.at("o/z.txt");
    const std::string expected = TreeListing({"o/z.txt", "sub/copy/z.txt", "sub/y.txt", "x.txt"}, ones, known, "\n");
    for (const char* threads : {"1", "8"}) {
        SCOPED_TRACE(std::string("VORSUM_THREADS=") + threads);
        RunOptions options{.program = "unshare", .env = {{"VORSUM_THREADS", threads}}};
        const ToolResult r = RunTool({"-m", "sh", "-c",
                                      "mount --bind t t/sub/again && mount --bind t/o t/sub/copy && "
                                      "exec \"$0\" 't/**/*'",
                                      ToolPath()},
                                     loop.Path(), options);
        EXPECT_EQ(r.out, expected);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

// Whatever reads and digests the files, the listing is one thread's, byte for byte.
TEST_F(TreeTest, EveryCountOfThreadsAndReadersAndEveryEngineListTheSame) {
    const std::string expected = Expected(Names());
    // Under Wine each run is a Wine start as well (rarely one fails to start, which no retry may
    // hide): the reader counts there are ReadersTest's, this tree's runs the engines' and threads'.
    const std::vector<const char*> readerCounts =
        NativeBuild() ? std::vector<const char*>{"", "1", "8"} : std::vector<const char*>{""};
    for (const char* engine : {"", "scalar", "avx2", "avx512"}) {
        if (!ToolRuns(engine, dir)) continue;
        for (const char* threads : {"1", "2", "8"}) {
            for (const char* readers : readerCounts) {
                SCOPED_TRACE(std::string("VORSUM_ENGINE=") + engine + " VORSUM_THREADS=" + threads +
                             " VORSUM_READERS=" + readers);
                const ToolResult r = RunTool(
                    {"t/**/*"}, dir.Path(),
                    {.env = {{"VORSUM_ENGINE", engine}, {"VORSUM_THREADS", threads}, {"VORSUM_READERS", readers}}});
                EXPECT_EQ(r.out, expected);
                EXPECT_EQ(r.err, "");
                EXPECT_EQ(r.status, 0);
            }
        }
    }
}

// A wide tree of files of many sizes (in memory, mapped, over a batch's megabyte), more
// of them than any worker count has in flight: each count of threads and readers commits them in
// the tree's order. w0/ to w9/ each hold f0 to f7, then s0/ to s2/ each with g0 to g3: files
// before folders by name ('f' < 's'), digits in order.
TEST_F(TreeTest, AWideTreeIsListedInOrderWhateverTheWorkers) {
    TempDir wide;
    const std::size_t sizeTable[] = {1, 63, 64, 4095, 65536, 65537, 200'000, 1'048'577, 17};
    std::vector<std::string> names;
    std::map<std::string, std::uint64_t> wideSizes;
    std::uint32_t seed = 7;
    auto put = [&](const std::string& name) {
        const std::size_t size = sizeTable[seed % std::size(sizeTable)];
        PutTreeFile(wide, "t/" + name, PseudoRandom(size, seed++));
        names.push_back(name);
        wideSizes[name] = size;
    };
    for (int w = 0; w < 10; ++w) {
        const std::string folder = "w" + std::to_string(w) + "/";
        for (int f = 0; f < 8; ++f) put(folder + "f" + std::to_string(f));
        for (int sub = 0; sub < 3; ++sub)
            for (int g = 0; g < 4; ++g) put(folder + "s" + std::to_string(sub) + "/g" + std::to_string(g));
    }
    std::string why;
    const std::map<std::string, std::string> oracle = RhashDigests(wide.Path(), "t", why);
    ASSERT_EQ(oracle.size(), names.size()) << why;
    const std::string expected = TreeListing(names, wideSizes, oracle, Eol());
    for (const char* threads : {"1", "2", "8"}) {
        for (const char* readers : {"", "1", "8"}) {
            SCOPED_TRACE(std::string("VORSUM_THREADS=") + threads + " VORSUM_READERS=" + readers);
            const ToolResult r = RunTool({"t/**/*"}, wide.Path(),
                                         {.env = {{"VORSUM_THREADS", threads}, {"VORSUM_READERS", readers}}});
            EXPECT_EQ(r.out, expected);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.status, 0);
        }
    }
}

// Natively a name may hold any byte but '/' and NUL: a tree's path is escaped as a name is
// (a control byte as \xHH, a backslash doubled), and vorcheck finds the files it names again.
TEST_F(TreeTest, EscapedNamesInATreeAreListedAndFoundAgain) {
    if (!NativeBuild()) GTEST_SKIP() << "Windows names hold no backslash or control byte";
    if (CheckerPath().empty()) GTEST_SKIP() << "VORCHECK_BIN is not set: point it at the vorcheck binary";
    TempDir odd;
    PutTreeFile(odd, "e/a\\b/f", "1");
    PutTreeFile(odd, "e/c\x01" "d/g\x02", "2");  // hex escapes run on: split after 01
    PutTreeFile(odd, "e/x/i\\j", "3");
    const ToolResult r = RunTool({"e/**/*"}, odd.Path());
    EXPECT_EQ(ListedNames(r.out), (std::vector<std::string>{"a\\\\b/f", "c\\x01d/g\\x02", "x/i\\\\j"}));
    EXPECT_EQ(r.status, 0);
    odd.Write("e.lst", r.out);
    fs::remove(odd.Path() / "e" / "x" / "i\\j");
    const ToolResult checked = RunTool({"e.lst", "e/**/*"}, odd.Path(), {.program = CheckerPath()});
    EXPECT_EQ(checked.out, "a\\\\b/f: OK\nc\\x01d/g\\x02: OK\nx/i\\\\j: MISSING\n");
    EXPECT_EQ(checked.status, 1);
}

// The listing both builds give (made here from the oracle) checks as all OK on either: the tree's
// names, joined by '/', mean the same files to both.
TEST_F(TreeTest, VorcheckFindsEveryListedFileOfTheTreeOk) {
    if (CheckerPath().empty()) GTEST_SKIP() << "VORCHECK_BIN is not set: point it at the vorcheck binary";
    fs::create_directory(dir.Path() / "saved");
    // Written with LF ends, as the native build saves it.
    dir.Write("saved/tree.lst", TreeListing(Names(), sizes, digests, "\n"));
    std::string allOk;
    for (const std::string& name : Names()) allOk += name + ": OK\n";
    for (const auto& [where, pattern, listing] :
         {std::tuple<std::string, std::string, std::string>{".", "t/**/*", "saved/tree.lst"},
          {"t", "**/*", "../saved/tree.lst"}}) {
        SCOPED_TRACE(pattern);
        const ToolResult r = RunTool({listing, pattern}, dir.Path() / where, {.program = CheckerPath()});
        EXPECT_EQ(r.out, WithEol(allOk));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

}  // namespace
