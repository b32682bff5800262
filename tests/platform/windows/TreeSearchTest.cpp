// The search of one directory of a tree on Windows: every entry of the directory, whatever the
// wildcard (the walk matches names itself), by path, parent and place ignored; and what
// identifies a directory, by any path that names it.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/EntryErrors.h"
#include "platform/SearchOpen.h"
#include "platform/win32.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Every entry, as "name directory|file", sorted (Windows gives no order to rely on); or the error.
struct Yield {
    std::vector<std::string> entries;
    DWORD error = 0;
    bool wholeAtPlaceZero = true;
};
Yield YieldOf(HANDLE parent, DWORD place, const std::string& pattern, BOOL unopened) {
    Yield yield;
    SearchEntry entry;
    SetLastError(0);
    HANDLE search = FindFirstTreeEntry(parent, place, pattern.c_str(), unopened, &entry);
    if (search == INVALID_HANDLE_VALUE) {
        yield.error = GetLastError();
        return yield;
    }
    do {
        const bool directory = (entry.data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        yield.entries.push_back(std::string(entry.data.cFileName) + (directory ? " directory" : " file"));
        if (entry.unopened || entry.place != 0) yield.wholeAtPlaceZero = false;
    } while (FindNextSearchEntry(search, &entry));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(search));
    std::sort(yield.entries.begin(), yield.entries.end());
    return yield;
}

std::string Forward(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

TEST(TreeSearchTest, YieldsEveryEntryOfTheDirectoryByPathWhateverItsWildcard) {
    TempDir dir;
    fs::create_directory(dir.Path() / "top");
    dir.Write("top/a.txt", "a");
    dir.Write("top/b.log", "b");
    fs::create_directory(dir.Path() / "top/sub");
    dir.Write("top/sub/in.txt", "in");
    const std::string top = dir.Path().string() + "\\top\\";
    const std::vector<std::string> all{". directory", ".. directory", "a.txt file", "b.log file", "sub directory"};
    SearchEntry entry;
    HANDLE other = FindFirstSearchEntry((top + "*").c_str(), &entry);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    // Columns: the pattern, the parent, the place, unopened; every one yields the same entries.
    const struct {
        std::string pattern;
        HANDLE parent;
        DWORD place;
        BOOL unopened;
    } cases[] = {{top + "*.txt", nullptr, 0, FALSE},
                 {top + "none?", nullptr, 0, TRUE},
                 {Forward(top) + "*.txt", other, 7, TRUE},
                 {top + "sub\\..\\*", other, 0, FALSE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        const Yield yield = YieldOf(c.parent, c.place, c.pattern, c.unopened);
        EXPECT_EQ(yield.error, 0u);
        EXPECT_EQ(yield.entries, all);
        EXPECT_TRUE(yield.wholeAtPlaceZero);
    }
    EXPECT_TRUE(FindClose(other));
    EXPECT_EQ(YieldOf(nullptr, 0, Forward(top) + "sub/*.log", FALSE).entries,
              (std::vector<std::string>{". directory", ".. directory", "in.txt file"}));
}

// A directory that is not there is passed over; a pattern too long for a path is refused as one.
TEST(TreeSearchTest, AMissingDirectoryIsPassedOverAndATooLongOneRefused) {
    TempDir dir;
    for (const char* gone : {"\\gone\\*.txt", "\\gone\\deeper\\*"}) {
        SCOPED_TRACE(gone);
        const Yield yield = YieldOf(nullptr, 0, dir.Path().string() + gone, TRUE);
        EXPECT_TRUE(yield.entries.empty());
        EXPECT_TRUE(IsDirectoryPassedOver(yield.error)) << yield.error;
    }
    const Yield tooLong = YieldOf(nullptr, 0, dir.Path().string() + "\\" + std::string(MAX_PATH, 'd') + "\\*", TRUE);
    EXPECT_EQ(tooLong.error, kNameTooLongError);
}

struct Id {
    bool known = false;
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool operator==(const Id&) const = default;
};
Id IdOf(const std::string& directory) {
    Id id;
    id.known = GetTreeDirectoryId(nullptr, directory.c_str(), &id.volume, &id.index) != FALSE;
    return id;
}

// One directory by any of its paths (either separator, a trailing one or none, a detour through
// ".."), the current directory by the empty path, and another directory told apart from it.
TEST(TreeSearchTest, TheDirectoryIdIsOneDirectorysByAnyPath) {
    TempDir dir;
    fs::create_directory(dir.Path() / "sub");
    fs::create_directory(dir.Path() / "other");
    const std::string root = dir.Path().string();
    const Id sub = IdOf(root + "\\sub\\");
    ASSERT_TRUE(sub.known);
    for (const std::string& path : {root + "\\sub", Forward(root) + "/sub/", root + "\\other\\..\\sub\\"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(IdOf(path), sub);
    }
    const Id other = IdOf(root + "\\other\\");
    ASSERT_TRUE(other.known);
    EXPECT_NE(other, sub);
    EXPECT_NE(IdOf(root + "\\"), sub);

    char saved[MAX_PATH];
    ASSERT_NE(GetCurrentDirectoryA(MAX_PATH, saved), 0u);
    ASSERT_TRUE(SetCurrentDirectoryA((root + "\\sub").c_str()));
    const Id current = IdOf("");
    EXPECT_TRUE(SetCurrentDirectoryA(saved));
    EXPECT_EQ(current, sub);

    EXPECT_FALSE(IdOf(root + "\\gone\\").known);
}

}  // namespace
