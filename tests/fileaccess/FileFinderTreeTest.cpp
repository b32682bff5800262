// The walk of a tree ("DIR/**/WILDCARD") by the finder alone: what it yields, in which order, what
// it does not go into, and that every directory's search is given back.
#include "fileaccess/FileFinder.h"

#include <filesystem>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "support/OpenDescriptors.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// One yielded entry as the walk would list it: its path below the top, and what it is.
struct Yielded {
    std::string path;
    bool directory = false;
    bool unread = false;
    DWORD error = 0;
    bool operator==(const Yielded&) const = default;
};

[[maybe_unused]] std::ostream& operator<<(std::ostream& out, const Yielded& y) {
    return out << y.path << (y.directory ? " (directory)" : "") << (y.unread ? " (unread)" : "");
}

// Every entry of one walk of pattern, in the order yielded; each directory held as the walk holds
// it, and let go at once.
std::vector<Yielded> Walk(const std::string& pattern, int* searchesLeft = nullptr) {
    FileFinder finder;
    finder.SetPattern(pattern.c_str());
    std::vector<Yielded> found;
    while (finder.Next()) {
        SearchDirectory* directory = finder.HoldDirectory();
        char path[MAX_PATH] = {};
        const bool fits = FileFinder::NameBelowTop(directory, finder.Entry().cFileName, path);
        Yielded y{fits ? path : std::string(directory != nullptr ? directory->path : "") + finder.Entry().cFileName,
                  (finder.Entry().dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !finder.Unread(),
                  finder.Unread(), finder.Unread() ? finder.UnreadError() : 0};
        found.push_back(y);
        finder.Release(directory);
    }
    if (searchesLeft != nullptr) *searchesLeft = finder.OpenSearches();
    finder.Close();
    return found;
}

std::vector<std::string> Paths(const std::vector<Yielded>& found) {
    std::vector<std::string> paths;
    for (const Yielded& y : found) paths.push_back(y.path + (y.directory ? "/" : ""));
    return paths;
}

void MakeTree(const TempDir& dir, const std::vector<std::string>& files, const std::vector<std::string>& directories) {
    for (const std::string& d : directories) fs::create_directories(dir.Path() / d);
    for (const std::string& f : files) dir.Write(f, f);
}

TEST(FileFinderTreeTest, TellsATreesPatternByItsLastDirectory) {
    struct Case {
        const char* pattern;
        int top;  // length of the top's directory part; -1: no tree
    };
    const std::vector<Case> cases = {
        {"**/*", 0},
        {"**/*.txt", 0},
        {"dir/**/*", 4},
        {"a/b/**/x?", 4},
        {"/**/*", 1},
        {"*.*", -1},
        {"**", -1},
        {"dir/**", -1},
        {"a**/*", -1},
        {"**a/*", -1},
        {"**/b/*", -1},
        {"dir/***/*", -1},
#if defined(_WIN32)
        {"dir\\**\\*.txt", 4},
        {"C:**\\*", 2},
#endif
    };
    for (const Case& c : cases) EXPECT_EQ(FileFinder::TreeTopLength(c.pattern), c.top) << c.pattern;
}

TEST(FileFinderTreeTest, YieldsEveryLevelInTheListingsOrder) {
    TempDir dir;
    MakeTree(dir,
             {"top/a.b", "top/a-b", "top/B.txt", "top/a/b", "top/a/Z", "top/a/deep/er/file", "top/c/x.txt",
              "top/skip/d.txt", "top/dir.txt/inside.txt"},
             {"top/empty", "top/a/deep/er", "top/c", "top/skip", "top/dir.txt"});
    const std::string top = (dir.Path() / "top").string();
    int left = -1;
    // Files and gone-into directories interleave by name; a directory the wildcard matches is
    // yielded before its contents, the others are not yielded at all.
    EXPECT_EQ(Paths(Walk(top + "/**/*", &left)),
              (std::vector<std::string>{"a/", "a/b", "a/deep/", "a/deep/er/", "a/deep/er/file", "a/Z", "a-b", "a.b",
                                        "B.txt", "c/", "c/x.txt", "dir.txt/", "dir.txt/inside.txt", "empty/", "skip/",
                                        "skip/d.txt"}));
    EXPECT_EQ(left, 0);
    EXPECT_EQ(Paths(Walk(top + "/**/*.txt")),
              (std::vector<std::string>{"B.txt", "c/x.txt", "dir.txt/", "dir.txt/inside.txt", "skip/d.txt"}));
}

TEST(FileFinderTreeTest, APatternWithoutATreeWalksOneDirectory) {
    TempDir dir;
    MakeTree(dir, {"one/f", "one/sub/g"}, {"one/sub"});
    std::vector<std::string> paths;
    for (const std::string& p : Paths(Walk((dir.Path() / "one").string() + "/*"))) {
        if (p != "./" && p != "../") paths.push_back(p);
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"f", "sub/"}));
}

TEST(FileFinderTreeTest, GivesBackEverySearchAndDescriptor) {
    TempDir dir;
    std::vector<std::string> files;
    std::vector<std::string> directories;
    for (int i = 0; i < 40; ++i) {
        directories.push_back("t/d" + std::to_string(i) + "/e");
        files.push_back("t/d" + std::to_string(i) + "/e/f");
    }
    MakeTree(dir, files, directories);
#if !defined(_WIN32)
    const std::size_t before = OpenDescriptors();
#endif
    int left = -1;
    EXPECT_EQ(Walk((dir.Path() / "t").string() + "/**/f", &left).size(), 40u);
    EXPECT_EQ(left, 0);
#if !defined(_WIN32)
    EXPECT_EQ(OpenDescriptors(), before);
#endif
}

TEST(FileFinderTreeTest, HeldDirectoriesStayOpenUntilLetGo) {
    TempDir dir;
    MakeTree(dir, {"h/a/1", "h/b/2", "h/c/3"}, {"h/a", "h/b", "h/c"});
    FileFinder finder;
    finder.SetPattern(((dir.Path() / "h").string() + "/**/?").c_str());
    std::vector<SearchDirectory*> held;
    std::vector<std::string> paths;
    while (finder.Next()) {
        SearchDirectory* d = finder.HoldDirectory();
        held.push_back(d);
        paths.push_back(std::string(d->path) + finder.Entry().cFileName);
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"a", "a/1", "b", "b/2", "c", "c/3"}));
    // Each file's directory, and the top, which holds the directories the wildcard matched.
    EXPECT_EQ(finder.OpenSearches(), 4);
    EXPECT_EQ(finder.DirectoriesWalked(), 4u);
    for (SearchDirectory* d : held) finder.Release(d);
    EXPECT_EQ(finder.OpenSearches(), 0);
}

#if !defined(_WIN32)
TEST(FileFinderTreeTest, NeverGoesThroughALinkNorRoundALoop) {
    TempDir dir;
    MakeTree(dir, {"l/real/f", "elsewhere/g"}, {"l/real", "elsewhere"});
    fs::create_directory_symlink(dir.Path() / "elsewhere", dir.Path() / "l/link");
    fs::create_directory_symlink(".", dir.Path() / "l/real/loop");
    fs::create_symlink(dir.Path() / "elsewhere/g", dir.Path() / "l/filelink");
    // A link to a file is a file, as everywhere; a link to a directory is yielded as its name
    // is (described, it looks like the directory), never gone through.
    const std::vector<Yielded> found = Walk((dir.Path() / "l").string() + "/**/*");
    std::vector<std::string> paths;
    for (const Yielded& y : found) paths.push_back(y.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"filelink", "link", "real", "real/f", "real/loop"}));
    EXPECT_FALSE(found[0].directory);
}

TEST(FileFinderTreeTest, AnUnreadableDirectoryIsYieldedInItsPlace) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every directory";
    TempDir dir;
    MakeTree(dir, {"u/a", "u/locked/x", "u/z"}, {"u/locked"});
    fs::permissions(dir.Path() / "u/locked", fs::perms::none);
    const std::vector<Yielded> found = Walk((dir.Path() / "u").string() + "/**/*");
    fs::permissions(dir.Path() / "u/locked", fs::perms::owner_all);
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[0], (Yielded{"a", false, false, 0}));
    EXPECT_EQ(found[1], (Yielded{"locked", true, false, 0}));
    EXPECT_EQ(found[2], (Yielded{"locked", false, true, static_cast<DWORD>(EACCES)}));
    EXPECT_EQ(found[3], (Yielded{"z", false, false, 0}));
}

TEST(FileFinderTreeTest, APathTooLongForAListingIsYieldedUnreadNeverCut) {
    TempDir dir;
    // 240 bytes of directories below the top, then a name that ends at 255 and one past 259.
    std::string deep = "t";
    std::string below;
    while (below.size() < 240) {
        below += std::string(39, 'd') + "/";
    }
    fs::create_directories(dir.Path() / deep / below);
    const std::string fits(255 - below.size(), 'f');
    const std::string over(260 - below.size(), 'o');
    dir.Write(deep + "/" + below + fits, "x");
    dir.Write(deep + "/" + below + over, "x");
    const std::vector<Yielded> all = Walk((dir.Path() / deep).string() + "/**/*");
    std::vector<Yielded> leaves;
    for (const Yielded& y : all) {
        if (!y.directory) leaves.push_back(y);
    }
    ASSERT_EQ(leaves.size(), 2u);
    EXPECT_EQ(leaves[0], (Yielded{below + fits, false, false, 0}));
    EXPECT_EQ(leaves[1], (Yielded{below + over, false, true, static_cast<DWORD>(ENAMETOOLONG)}));
}
#endif

}  // namespace
