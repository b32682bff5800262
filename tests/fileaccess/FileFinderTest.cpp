// The walk over one wildcard pattern, on real directories.
#include "fileaccess/FileFinder.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/FileTimeTicks.h"
#include "support/Names.h"
#include "support/OpenDescriptors.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Walks a small real directory tree with FileFinder and compares the entries with expectations
// written out by hand. Most tests go through Walk, which takes one finder from SetPattern through
// Next to Close and copies each entry into a Found, so results outlive the finder. The fixture
// makes its tree the current directory, which is what relative patterns resolve against. The later
// tests drive a finder directly to check closing, reuse and the release of an open search.
struct Found {
    std::string name;
    bool directory;
    std::uint64_t size;
    std::uint64_t lastWrite;
    std::string path;
};

// Whether an entry carries an 8.3 short name. POSIX has none; Windows (Wine) makes one for each
// name that is not itself of 8.3 form, of the fixture's names only ".hidden".
bool HasShortName(const std::string& name) {
#if defined(_WIN32)
    return name == ".hidden";
#else
    (void)name;
    return false;
#endif
}

// Every entry of one walk, in name order (the directory's own order is arbitrary).
std::vector<Found> Walk(const std::string& pattern) {
    FileFinder finder;
    finder.SetPattern(pattern.c_str());
    std::vector<Found> found;
    while (finder.Next()) {
        const WIN32_FIND_DATAA& e = finder.Entry();
        // The high half is widened to 64 bits before the shift, since shifting a 32-bit value by
        // 32 is undefined. A high half of 1 and a low half of 5 give 4294967301.
        found.push_back({e.cFileName, (e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                         (std::uint64_t{e.nFileSizeHigh} << 32) | e.nFileSizeLow,
                         TicksOf(e.ftLastWriteTime),
                         finder.Path()});
        // Checked here so that every walk covers it; a mismatch fails the test but lets the walk
        // go on.
        EXPECT_EQ(e.cAlternateFileName[0] != '\0', HasShortName(e.cFileName)) << e.cFileName;
    }
    finder.Close();
    // Strings compare by byte: '.' (0x2E) sorts before 'B' (0x42), and 'B' before 'a' (0x61),
    // hence ".hidden", "B.TXT", "a.txt".
    std::sort(found.begin(), found.end(),
              [](const Found& a, const Found& b) { return a.name < b.name; });
    return found;
}

std::vector<std::string> Names(const std::vector<Found>& found) {
    std::vector<std::string> names;
    for (const auto& f : found) names.push_back(f.name);
    return names;
}

// The result points into the caller's vector, so that vector must outlive it: pass a named one,
// not a temporary. Null means no such name.
const Found* Lookup(const std::vector<Found>& found, const std::string& name) {
    for (const auto& f : found)
        if (f.name == name) return &f;
    return nullptr;
}

// A small tree, made the current directory for patterns without a directory part.
class FileFinderTest : public testing::Test {
protected:
    void SetUp() override {
        dir.Write("a.txt", "abc");
        dir.Write("B.TXT", std::string(300, 'b'));
        dir.Write("c.dat", "");
        dir.Write("nodot", "n");
        dir.Write(".hidden", "h");
        fs::create_directory(dir.Path() / "sub");
        dir.Write("sub/inner.txt", "inner");
        dir.Write("sub/other.dat", "o");
        // Read before the change below, or TearDown would have nowhere to return to.
        saved = fs::current_path();
        fs::current_path(dir.Path());
    }
    // Runs while dir still exists, so the process has left the tree before TempDir is destroyed,
    // and also after a failed ASSERT or a skip.
    void TearDown() override { fs::current_path(saved); }

    TempDir dir;
    fs::path saved;
};

struct PatternCase {
    const char* pattern;
    // Must be listed in the order Walk sorts by, because the vectors are compared element by
    // element.
    std::vector<std::string> names;  // byte order
};

// Columns: pattern, in the temporary directory, and the names it yields, sorted.
const PatternCase kPatterns[] = {
    {"*.txt", {"B.TXT", "a.txt"}},
    {"*.TXT", {"B.TXT", "a.txt"}},
    {"*.*", {".", "..", ".hidden", "B.TXT", "a.txt", "c.dat", "nodot", "sub"}},
    {"*", {".", "..", ".hidden", "B.TXT", "a.txt", "c.dat", "nodot", "sub"}},
    {"?.dat", {"c.dat"}},
    {"nodot.*", {"nodot"}},
    {"s*", {"sub"}},
    {"*.none", {}},
    {"inner.txt", {}},  // only the one directory level the pattern names
    {"sub/*.txt", {"inner.txt"}},
    {"sub/*", {".", "..", "inner.txt", "other.dat"}},
    {"./*.dat", {"c.dat"}},
    {"nosuchdir/*", {}},
    {"a.txt/*", {}},  // a file is no directory
};

TEST_F(FileFinderTest, PatternsYieldTheMatchingEntries) {
    for (const auto& c : kPatterns) {
        // The whole list is compared, so an extra name fails as well as a missing one, and EXPECT
        // lets the remaining rows run.
        EXPECT_EQ(Names(Walk(c.pattern)), c.names) << "pattern " << c.pattern;
    }
}

TEST_F(FileFinderTest, EntriesCarryDirectoryFlagSizeAndTime) {
    dir.SetWriteTime("B.TXT", 1625411777);  // 2021-07-04 15:16:17 UTC
    auto found = Walk("*.*");
    const Found* b = Lookup(found, "B.TXT");
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->directory);
    EXPECT_EQ(b->size, 300u);
    // (1625411777 + 11644473600) * 10^7, worked out by hand
    EXPECT_EQ(b->lastWrite, 132698853770000000ull);
    for (const char* name : {"sub", ".", ".."}) {
        const Found* d = Lookup(found, name);
        ASSERT_NE(d, nullptr) << name;
        EXPECT_TRUE(d->directory) << name;
    }
    for (const char* name : {"a.txt", "c.dat", "nodot", ".hidden"}) {
        const Found* f = Lookup(found, name);
        ASSERT_NE(f, nullptr) << name;
        EXPECT_FALSE(f->directory) << name;
    }
    // Needs no null check: the loop above has already asserted that "c.dat" was found.
    EXPECT_EQ(Lookup(found, "c.dat")->size, 0u);
}

TEST_F(FileFinderTest, PathJoinsThePatternsDirectory) {
    // Without a directory part in the pattern, the path is the bare name, with no "./" put in
    // front.
    for (const auto& f : Walk("*.txt")) EXPECT_EQ(f.path, f.name);

    auto inSub = Walk("sub/*.txt");
    ASSERT_EQ(inSub.size(), 1u);
    EXPECT_EQ(inSub[0].name, "inner.txt");
    EXPECT_EQ(inSub[0].path, "sub/inner.txt");
    EXPECT_EQ(inSub[0].size, 5u);

    std::string absolute = dir.Path().string() + "/sub/*.dat";
    auto abs = Walk(absolute);
    ASSERT_EQ(abs.size(), 1u);
    EXPECT_EQ(abs[0].name, "other.dat");
    EXPECT_EQ(abs[0].path, dir.Path().string() + "/sub/other.dat");
}

TEST_F(FileFinderTest, SymbolicLinksAreFollowedAndDanglingOnesStillYielded) {
#if defined(_WIN32)
    // Skipping returns from the test, so nothing below runs on Windows.
    GTEST_SKIP() << "Wine cannot create symbolic links (CreateSymbolicLink is not implemented)";
#endif
    // A relative target resolves against the directory holding the link, here the tree's root.
    fs::create_symlink("B.TXT", dir.Path() / "link.txt");
    fs::create_directory_symlink("sub", dir.Path() / "dirlink");
    fs::create_symlink("nowhere", dir.Path() / "dangling");
    auto found = Walk("*");
    const Found* link = Lookup(found, "link.txt");
    ASSERT_NE(link, nullptr);
    EXPECT_FALSE(link->directory);
    // The target's size. The link's own size would be 5, the length of "B.TXT".
    EXPECT_EQ(link->size, 300u);
    const Found* dirlink = Lookup(found, "dirlink");
    ASSERT_NE(dirlink, nullptr);
    EXPECT_TRUE(dirlink->directory);
    const Found* dangling = Lookup(found, "dangling");
    ASSERT_NE(dangling, nullptr);
    EXPECT_FALSE(dangling->directory);
}

// Patterns of exactly length characters: the temporary directory, "./" steps, then "*.dat".

TEST_F(FileFinderTest, PatternOfMaxPathCharactersMatchesNothing) {
    std::string longest = PatternOfLength(dir.Path().string() + "/", "*.dat", MAX_PATH - 1);
    std::string tooLong = PatternOfLength(dir.Path().string() + "/", "*.dat", MAX_PATH);
    std::string wayTooLong = PatternOfLength(dir.Path().string() + "/", "*.dat", 3 * MAX_PATH);
    ASSERT_EQ(longest.size(), 259u);
    ASSERT_EQ(tooLong.size(), 260u);
    // MAX_PATH counts the terminating null, so 259 characters are the most that fit. All three
    // patterns lead to the same directory, where "c.dat" matches, so the empty results below come
    // from length alone.
    EXPECT_EQ(Names(Walk(longest)), std::vector<std::string>{"c.dat"});
    EXPECT_EQ(Names(Walk(tooLong)), std::vector<std::string>{});
    EXPECT_EQ(Names(Walk(wayTooLong)), std::vector<std::string>{});
}

// Each finder has its own block, so its destructor runs straight after Close and the two are
// tested together.
TEST_F(FileFinderTest, CloseIsSafeWithoutAWalkAndAfterNoMatch) {
    {
        FileFinder finder;
        finder.Close();
    }
    {
        FileFinder finder;
        finder.SetPattern("*.none");
        EXPECT_FALSE(finder.Next());
        finder.Close();
    }
}

TEST_F(FileFinderTest, AFinderCanBeUsedForASecondPattern) {
    FileFinder finder;
    finder.SetPattern("*.txt");
    int first = 0;
    while (finder.Next()) ++first;
    finder.Close();
    // "a.txt" and "B.TXT": the walk ran to its end before the finder is used again.
    EXPECT_EQ(first, 2);

    finder.SetPattern("?.dat");
    ASSERT_TRUE(finder.Next());
    EXPECT_STREQ(finder.Entry().cFileName, "c.dat");
    EXPECT_FALSE(finder.Next());
    finder.Close();
}

TEST_F(FileFinderTest, InitForgetsThePattern) {
    FileFinder finder;
    finder.SetPattern("*.*");
    // "*.*" would match entries here, so a false Next afterwards shows that the pattern is gone.
    finder.Init();
    EXPECT_FALSE(finder.Next());  // the empty pattern names nothing
    finder.Close();
}

// A search left open, by a walk given up halfway, ends with the finder or with a new pattern.
TEST_F(FileFinderTest, AnOpenSearchEndsWithTheFinderAndWithANewPattern) {
#if defined(_WIN32)
    GTEST_SKIP() << "counts the process's descriptors, which only POSIX lists";
#else
    // The baseline is taken before any finder exists; the later counts are compared with it.
    const std::size_t before = OpenDescriptors();
    {
        FileFinder finder;
        finder.SetPattern("*.*");
        ASSERT_TRUE(finder.Next());
        // Proves that an open search shows up in the count; without this the equality checks below
        // could pass without testing anything.
        EXPECT_GT(OpenDescriptors(), before);
    }
    EXPECT_EQ(OpenDescriptors(), before) << "the destructor left the search open";

    FileFinder finder;
    finder.SetPattern("*.*");
    ASSERT_TRUE(finder.Next());
    // Deliberately no Close first: SetPattern itself has to end the search.
    finder.SetPattern("?.dat");
    // Counted before the following Next, which starts a search of its own and would raise the
    // count again.
    EXPECT_EQ(OpenDescriptors(), before) << "a new pattern dropped the open search";
    ASSERT_TRUE(finder.Next());
    EXPECT_STREQ(finder.Entry().cFileName, "c.dat");
    finder.Close();
#endif
}

}  // namespace
