// A tree's search where the file system gives no entry types (DT_UNKNOWN): each type is looked
// up without following links, and the search yields what it yields with types; and where there is
// no memory for the names: described entries in the directory's own order, the last one still
// gone down by its place.
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Faults.h"
#include "platform/SearchOpen.h"
#include "platform/win32.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Files that match "*.txt" and one that does not, directories that match and do not, and links
// to a directory and to a file, matching and not.
void MakeMixed(const TempDir& dir) {
    fs::create_directory(dir.Path() / "top");
    dir.Write("top/a.txt", "a");
    dir.Write("top/b.log", "b");
    dir.Write("top/C.TXT", "c");
    fs::create_directory(dir.Path() / "top/sub");
    dir.Write("top/sub/in.txt", "in");
    fs::create_directory(dir.Path() / "top/x.txt");
    fs::create_directory(dir.Path() / "elsewhere");
    fs::create_directory_symlink("../elsewhere", dir.Path() / "top/link");
    fs::create_directory_symlink("../elsewhere", dir.Path() / "top/ln.txt");
    fs::create_symlink("a.txt", dir.Path() / "top/to-a.txt");
    fs::create_symlink("a.txt", dir.Path() / "top/to-a");
}

struct Yielded {
    HANDLE search = INVALID_HANDLE_VALUE;
    DWORD error = 0;
    std::vector<std::string> entries;  // name, unopened or described, attributes
    std::vector<SearchEntry> raw;
};

std::string Shown(const SearchEntry& entry) {
    return std::string(entry.data.cFileName) + (entry.unopened ? " unopened " : " described ") +
           std::to_string(entry.data.dwFileAttributes);
}

// Every entry of the tree's search of pattern; the search is left open for the caller to close.
Yielded YieldAll(HANDLE parent, DWORD place, const std::string& pattern, BOOL unopened) {
    Yielded y;
    SearchEntry entry;
    y.search = FindFirstTreeEntry(parent, place, pattern.c_str(), unopened, &entry);
    if (y.search == INVALID_HANDLE_VALUE) {
        y.error = GetLastError();
        return y;
    }
    do {
        y.entries.push_back(Shown(entry));
        y.raw.push_back(entry);
    } while (FindNextSearchEntry(y.search, &entry));
    return y;
}

// The bytes the entry at place opens to.
std::string BytesAt(HANDLE search, DWORD place) {
    WIN32_FIND_DATAA found;
    HANDLE file = INVALID_HANDLE_VALUE;
    if (!OpenSearchEntry(nullptr, search, place, &found, &file) || file == INVALID_HANDLE_VALUE) return "not opened";
    std::string bytes;
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping != nullptr) {
        const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
        if (view != nullptr) bytes.assign(static_cast<const char*>(view), GetFileSize(file, nullptr));
        if (view != nullptr) UnmapViewOfFile(view);
        CloseHandle(mapping);
    }
    CloseHandle(file);
    return bytes;
}

// With no types from the directory, the same entries and flags as with them, worked out by hand:
// a link is looked at as a link, never as where it leads.
TEST(TreeSearchFaultTest, WithoutEntryTypesEachTypeIsLookedUpWithoutFollowingLinks) {
    TempDir dir;
    MakeMixed(dir);
    const std::string pattern = (dir.Path() / "top" / "*.txt").string();
    const struct {
        BOOL unopened;
        std::vector<std::string> expected;
    } cases[] = {
        {FALSE,
         {"a.txt described 128", "C.TXT described 128", "ln.txt described 16", "sub described 16",
          "to-a.txt described 128", "x.txt described 16"}},
        {TRUE,
         {"a.txt unopened 0", "C.TXT unopened 0", "ln.txt unopened 0", "sub unopened 16", "to-a.txt unopened 0",
          "x.txt unopened 16"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unopened ? "unopened" : "described");
        ClearFaults();
        FailAt(FaultPoint::EntryTypes, 1, true);
        const Yielded y = YieldAll(nullptr, 0, pattern, c.unopened);
        EXPECT_GT(CallsOf(FaultPoint::EntryTypes), 0);
        ASSERT_NE(y.search, INVALID_HANDLE_VALUE);
        EXPECT_EQ(y.entries, c.expected);
        // The files still open by place to their bytes, the link to a file to its target's.
        EXPECT_EQ(BytesAt(y.search, 0), "a");
        EXPECT_EQ(BytesAt(y.search, 4), "a");
        // The link to a directory is not gone down; the directory is.
        const Yielded link = YieldAll(y.search, 2, "*.txt", TRUE);
        EXPECT_TRUE(link.error == ELOOP || link.error == ENOTDIR) << link.error;
        const Yielded sub = YieldAll(y.search, 3, "*.txt", TRUE);
        EXPECT_EQ(sub.entries, (std::vector<std::string>{"in.txt unopened 0"}));
        if (sub.search != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(FindClose(sub.search));
        }
        EXPECT_TRUE(FindClose(y.search));
    }
    ClearFaults();
}

// No memory for the names: told to yield unopened, the search describes its entries instead, in
// the directory's own order, directories and all; the entry it yielded last is gone down by its
// place, and past its end none is (ENOMEM).
TEST(TreeSearchFaultTest, WithoutRoomForTheNamesEntriesAreDescribedAndTheLastGoneDown) {
    TempDir dir;
    MakeMixed(dir);
    ClearFaults();
    FailAt(FaultPoint::SearchNames, 1, true);
    SearchEntry entry;
    HANDLE search = FindFirstTreeEntry(nullptr, 0, (dir.Path() / "top" / "*.txt").string().c_str(), TRUE, &entry);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    std::vector<std::string> entries;
    bool wentDown = false;
    do {
        entries.push_back(Shown(entry));
        if (std::string(entry.data.cFileName) == "sub") {
            const Yielded sub = YieldAll(search, entry.place, "*.txt", TRUE);
            EXPECT_EQ(sub.entries, (std::vector<std::string>{"in.txt described 128"}));
            if (sub.search != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(FindClose(sub.search));
        }
            wentDown = true;
        }
    } while (FindNextSearchEntry(search, &entry));
    // Past its end the search names no place at all.
    for (DWORD place : {0u, 3u}) EXPECT_EQ(YieldAll(search, place, "*.txt", TRUE).error, static_cast<DWORD>(ENOMEM));
    EXPECT_TRUE(FindClose(search));
    ClearFaults();
    EXPECT_TRUE(wentDown);
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"C.TXT described 128", "a.txt described 128", "ln.txt described 16",
                                                 "sub described 16", "to-a.txt described 128", "x.txt described 16"}));
}

}  // namespace
