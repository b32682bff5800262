// The search of one directory of a tree (FindFirstTreeEntry): the names matching its wildcard and
// every directory, each directory flagged even when yielded unopened; a subdirectory opened by
// its place in its parent's search, never through a link; what identifies a directory
// (GetTreeDirectoryId); and a batch's fill never taken for another search's.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/SearchOpen.h"
#include "platform/win32.h"
#include "support/OpenDescriptors.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// One entry as the tests compare it: its name, whether unopened, and its attributes.
std::string Shown(const SearchEntry& entry) {
    return std::string(entry.data.cFileName) + (entry.unopened ? " unopened " : " described ") +
           std::to_string(entry.data.dwFileAttributes);
}

// Every entry a tree's search yields, in its order, the last error at its end, and whether every
// field of an unopened entry but its name and attributes is zero.
struct Yield {
    std::vector<std::string> entries;
    std::vector<DWORD> places;
    DWORD firstError = 0;
    DWORD endError = 0;
    bool unopenedBare = true;
};
Yield YieldOf(HANDLE parent, DWORD place, const std::string& pattern, BOOL unopened) {
    Yield yield;
    SearchEntry entry;
    SetLastError(0);
    HANDLE search = FindFirstTreeEntry(parent, place, pattern.c_str(), unopened, &entry);
    if (search == INVALID_HANDLE_VALUE) {
        yield.firstError = GetLastError();
        return yield;
    }
    do {
        yield.entries.push_back(Shown(entry));
        yield.places.push_back(entry.place);
        if (entry.unopened) {
            WIN32_FIND_DATAA bare{};
            bare.dwFileAttributes = entry.data.dwFileAttributes;
            std::memcpy(bare.cFileName, entry.data.cFileName, sizeof bare.cFileName);
            if (std::memcmp(&bare, &entry.data, sizeof bare) != 0) yield.unopenedBare = false;
        }
    } while (FindNextSearchEntry(search, &entry));
    yield.endError = GetLastError();
    EXPECT_TRUE(FindClose(search));
    return yield;
}

// The bytes of file, mapped whole, and the handle closed.
std::string BytesOf(HANDLE file) {
    std::string bytes;
    const DWORD size = GetFileSize(file, nullptr);
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    EXPECT_NE(mapping, nullptr);
    if (mapping != nullptr) {
        const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
        if (view != nullptr) bytes.assign(static_cast<const char*>(view), size);
        if (view != nullptr) UnmapViewOfFile(view);
        CloseHandle(mapping);
    }
    EXPECT_TRUE(CloseHandle(file));
    return bytes;
}

constexpr DWORD kFile = FILE_ATTRIBUTE_NORMAL;
constexpr DWORD kDirectory = FILE_ATTRIBUTE_DIRECTORY;

// A directory of files that match "*.txt" and files that do not, directories that match and do
// not, and links to a directory and to a file, matching and not.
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

// Matching names and every real directory, "." and ".." never, in the listing's order; "link"
// and "to-a" (links that do not match) and "b.log" left out. Worked out by hand.
TEST(TreeSearchTest, YieldsTheMatchingNamesAndEveryDirectoryFlaggedEvenUnopened) {
    TempDir dir;
    MakeMixed(dir);
    const std::string pattern = (dir.Path() / "top" / "*.txt").string();
    // Columns: unopened; what is yielded. A link to a directory is never flagged unopened; described,
    // it is what it leads to, as every search describes it (going down it then fails).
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
    static_assert(kFile == 128 && kDirectory == 16);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unopened ? "unopened" : "described");
        const Yield yield = YieldOf(nullptr, 0, pattern, c.unopened);
        EXPECT_EQ(yield.firstError, 0u);
        EXPECT_EQ(yield.entries, c.expected);
        EXPECT_EQ(yield.places, (std::vector<DWORD>{0, 1, 2, 3, 4, 5}));
        EXPECT_EQ(yield.endError, static_cast<DWORD>(ENOENT));
        EXPECT_TRUE(yield.unopenedBare);
    }
    // "*" matches "." and "..", which a tree's search never yields, and every link.
    EXPECT_EQ(YieldOf(nullptr, 0, (dir.Path() / "top" / "*").string(), TRUE).entries,
              (std::vector<std::string>{"a.txt unopened 0", "b.log unopened 0", "C.TXT unopened 0", "link unopened 0",
                                        "ln.txt unopened 0", "sub unopened 16", "to-a unopened 0",
                                        "to-a.txt unopened 0", "x.txt unopened 16"}));
    // The search of one directory is as it was: only matching names, no directory flagged.
    std::vector<std::string> plain;
    SearchEntry entry;
    HANDLE search = FindFirstSearchEntry(pattern.c_str(), &entry);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(DeferSearchOpens(search));
    do {
        plain.push_back(Shown(entry));
    } while (FindNextSearchEntry(search, &entry));
    EXPECT_TRUE(FindClose(search));
    EXPECT_EQ(plain, (std::vector<std::string>{"a.txt described 128", "C.TXT unopened 0", "ln.txt unopened 0",
                                               "to-a.txt unopened 0", "x.txt unopened 0"}));
}

// A search told to defer after its first entry flags its directories from then on, as one
// unopened from the start does.
TEST(TreeSearchTest, DeferredAfterTheFirstEntryFlagsDirectories) {
    TempDir dir;
    MakeMixed(dir);
    SearchEntry entry;
    HANDLE search = FindFirstTreeEntry(nullptr, 0, (dir.Path() / "top" / "*.txt").string().c_str(), FALSE, &entry);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    std::vector<std::string> yielded{Shown(entry)};
    ASSERT_TRUE(DeferSearchOpens(search));
    while (FindNextSearchEntry(search, &entry)) yielded.push_back(Shown(entry));
    EXPECT_TRUE(FindClose(search));
    EXPECT_EQ(yielded, (std::vector<std::string>{"a.txt described 128", "C.TXT unopened 0", "ln.txt unopened 0",
                                                 "sub unopened 16", "to-a.txt unopened 0", "x.txt unopened 16"}));
}

// Unopened, the search holds its directory's descriptor and nothing else (no read-ahead, no
// file opened ahead), and each entry still opens by its place to its own bytes.
TEST(TreeSearchTest, UnopenedOpensNothingAheadAndItsEntriesOpenByPlace) {
    TempDir dir;
    fs::create_directory(dir.Path() / "top");
    std::vector<std::string> contents;
    for (int i = 0; i < 2 * kOpenBatchSize + 3; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%02d.txt", i);
        contents.push_back(std::string(static_cast<std::size_t>(i) * 37 + 1, static_cast<char>('a' + i % 26)));
        dir.Write(std::string("top/") + name, contents.back());
    }
    fs::create_directory(dir.Path() / "top/zz");
    const std::size_t before = OpenDescriptors();
    SearchEntry first;
    HANDLE search = FindFirstTreeEntry(nullptr, 0, (dir.Path() / "top" / "*.txt").string().c_str(), TRUE, &first);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_EQ(OpenDescriptors(), before + 1);
    EXPECT_EQ(Shown(first), "f00.txt unopened 0");
    std::vector<SearchEntry> entries{first};
    SearchEntry entry;
    while (FindNextSearchEntry(search, &entry)) entries.push_back(entry);
    EXPECT_EQ(OpenDescriptors(), before + 1);
    ASSERT_EQ(entries.size(), contents.size() + 1);
    EXPECT_EQ(Shown(entries.back()), "zz unopened 16");
    for (const bool batched : {false, true}) {
        SCOPED_TRACE(batched ? "batch" : "one by one");
        HANDLE batch = batched ? CreateOpenBatch() : nullptr;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (batched && i % kOpenBatchSize == 0) {
                std::vector<DWORD> places;
                for (std::size_t p = i; p < entries.size() && places.size() < kOpenBatchSize; ++p)
                    places.push_back(entries[p].place);
                PrepareSearchOpens(batch, search, places.data(), static_cast<int>(places.size()));
            }
            SCOPED_TRACE(entries[i].data.cFileName);
            WIN32_FIND_DATAA found;
            HANDLE file = INVALID_HANDLE_VALUE;
            ASSERT_TRUE(OpenSearchEntry(batch, search, entries[i].place, &found, &file));
            EXPECT_STREQ(found.cFileName, entries[i].data.cFileName);
            if (i == contents.size()) {
                EXPECT_EQ(found.dwFileAttributes, kDirectory);
                EXPECT_EQ(file, INVALID_HANDLE_VALUE);
                continue;
            }
            ASSERT_NE(file, INVALID_HANDLE_VALUE);
            EXPECT_EQ(BytesOf(file), contents[i]);
        }
        if (batch != nullptr) {
            EXPECT_TRUE(CloseOpenBatch(batch));
        }
    }
    EXPECT_TRUE(FindClose(search));
    EXPECT_EQ(OpenDescriptors(), before);
}

// Nothing that matches and no directory: no search, ENOENT, as a search of one directory has it;
// a link to a directory is not one.
TEST(TreeSearchTest, NothingMatchingAndNoDirectoryIsNotFound) {
    TempDir dir;
    fs::create_directory(dir.Path() / "empty");
    fs::create_directory(dir.Path() / "other");
    dir.Write("other/b.log", "b");
    fs::create_directory_symlink("../empty", dir.Path() / "other/link");
    for (const char* directory : {"empty", "other"}) {
        for (const BOOL unopened : {FALSE, TRUE}) {
            SCOPED_TRACE(std::string(directory) + (unopened ? ", unopened" : ", described"));
            const Yield yield = YieldOf(nullptr, 0, (dir.Path() / directory / "*.txt").string(), unopened);
            EXPECT_TRUE(yield.entries.empty());
            EXPECT_EQ(yield.firstError, static_cast<DWORD>(ENOENT));
        }
    }
    const Yield missing = YieldOf(nullptr, 0, (dir.Path() / "missing" / "*").string(), FALSE);
    EXPECT_EQ(missing.firstError, static_cast<DWORD>(ENOENT));
}

// The place of name among the entries search's first call and the rest yield; -1 when none.
long PlaceOf(HANDLE search, const SearchEntry& first, const std::string& name) {
    if (name == first.data.cFileName) return first.place;
    SearchEntry entry;
    while (FindNextSearchEntry(search, &entry)) {
        if (name == entry.data.cFileName) return entry.place;
    }
    return -1;
}

// A subdirectory is its parent's entry at place, opened relative to the parent's directory: the
// parent renamed meanwhile changes nothing, and the pattern's directory part is not looked at.
// What is in the entry's place by then decides the rest: gone, a file, a link to a directory.
TEST(TreeSearchTest, ASubdirectoryIsOpenedByItsPlaceAndNeverThroughALink) {
    // Columns: what is done once the parent's names are read; which of the parent's entries is
    // gone down; what the subdirectory's search yields, or its error (a link: ELOOP, or ENOTDIR
    // where O_DIRECTORY is looked at first).
    const struct {
        const char* what;
        const char* entry;
        std::vector<std::string> expected;
        std::vector<DWORD> errors;
    } cases[] = {
        {"nothing", "sub", {"deep unopened 16", "in.txt unopened 0"}, {}},
        {"the parent renamed", "sub", {"deep unopened 16", "in.txt unopened 0"}, {}},
        {"the subdirectory removed", "sub", {}, {ENOENT}},
        {"a file in the subdirectory's place", "sub", {}, {ENOTDIR}},
        {"a link to a directory in the subdirectory's place", "sub", {}, {ELOOP, ENOTDIR}},
        {"nothing", "ln.txt", {}, {ELOOP, ENOTDIR}},
        {"nothing", "a.txt", {}, {ENOTDIR}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", " + c.entry);
        TempDir dir;
        MakeMixed(dir);
        fs::create_directory(dir.Path() / "top/sub/deep");
        SearchEntry first;
        HANDLE parent = FindFirstTreeEntry(nullptr, 0, (dir.Path() / "top" / "*.txt").string().c_str(), TRUE, &first);
        ASSERT_NE(parent, INVALID_HANDLE_VALUE);
        const long place = PlaceOf(parent, first, c.entry);
        ASSERT_GE(place, 0);
        const std::string what = c.what;
        if (what == "the parent renamed") fs::rename(dir.Path() / "top", dir.Path() / "moved");
        if (what == "the subdirectory removed") fs::remove_all(dir.Path() / "top/sub");
        if (what == "a file in the subdirectory's place") {
            fs::remove_all(dir.Path() / "top/sub");
            dir.Write("top/sub", "now a file");
        }
        if (what == "a link to a directory in the subdirectory's place") {
            fs::rename(dir.Path() / "top/sub", dir.Path() / "sub.old");
            fs::create_directory_symlink("../sub.old", dir.Path() / "top/sub");
        }
        // The pattern's directory names nothing: only its wildcard is used.
        const Yield yield = YieldOf(parent, static_cast<DWORD>(place), "no-such-directory/*.txt", TRUE);
        EXPECT_EQ(yield.entries, c.expected);
        if (c.errors.empty()) {
            EXPECT_EQ(yield.firstError, 0u);
        } else {
            EXPECT_NE(std::find(c.errors.begin(), c.errors.end(), yield.firstError), c.errors.end()) << yield.firstError;
        }
        EXPECT_TRUE(FindClose(parent));
    }
}

// A parent that is not a tree's search, or no search, cannot name a subdirectory; a place past
// the parent's entries names nothing. errno stays as the caller left it.
TEST(TreeSearchTest, AParentThatIsNoTreeSearchIsRefused) {
    TempDir dir;
    MakeMixed(dir);
    const std::string pattern = (dir.Path() / "top" / "*").string();
    SearchEntry entry;
    HANDLE plain = FindFirstSearchEntry(pattern.c_str(), &entry);
    ASSERT_NE(plain, INVALID_HANDLE_VALUE);
    HANDLE tree = FindFirstTreeEntry(nullptr, 0, pattern.c_str(), TRUE, &entry);
    ASSERT_NE(tree, INVALID_HANDLE_VALUE);
    int notAHandle = 0;
    // Columns: the parent, the place, the last error worked out by hand.
    const struct {
        const char* what;
        HANDLE parent;
        DWORD place;
        DWORD error;
    } cases[] = {{"a search of one directory", plain, 5, EBADF},
                 {"no search", &notAHandle, 0, EBADF},
                 {"a place past the entries", tree, 1000, ENOENT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        errno = EDOM;
        SetLastError(0);
        EXPECT_EQ(FindFirstTreeEntry(c.parent, c.place, pattern.c_str(), TRUE, &entry), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(errno, EDOM);
    }
    EXPECT_TRUE(FindClose(plain));
    EXPECT_TRUE(FindClose(tree));
}

// What identifies a search's directory: equal for one directory reached by two paths (one
// through a link) or as its parent's entry, different for another directory.
TEST(TreeSearchTest, TheDirectoryIdTellsOneDirectoryReachedTwiceFromAnother) {
    TempDir dir;
    MakeMixed(dir);
    struct Id {
        bool known = false;
        std::uint64_t volume = 0;
        std::uint64_t index = 0;
        bool operator==(const Id&) const = default;
    };
    const auto idOf = [](HANDLE search, const std::string& directory) {
        Id id;
        errno = EDOM;
        id.known = GetTreeDirectoryId(search, directory.c_str(), &id.volume, &id.index) != FALSE;
        EXPECT_EQ(errno, EDOM);
        return id;
    };
    const auto idByPath = [&](const std::string& directory) {
        SearchEntry entry;
        HANDLE search = FindFirstTreeEntry(nullptr, 0, (directory + "/*").c_str(), TRUE, &entry);
        EXPECT_NE(search, INVALID_HANDLE_VALUE) << directory;
        if (search == INVALID_HANDLE_VALUE) return Id{};
        const Id id = idOf(search, directory + "/");
        EXPECT_TRUE(FindClose(search));
        return id;
    };
    const std::string top = (dir.Path() / "top").string();
    fs::create_directory_symlink("top/sub", dir.Path() / "again");
    dir.Write("top/x.txt/in", "x");
    const Id sub = idByPath(top + "/sub");
    ASSERT_TRUE(sub.known);
    EXPECT_EQ(idByPath((dir.Path() / "again").string()), sub);
    EXPECT_NE(idByPath(top), sub);
    EXPECT_NE(idByPath(top + "/x.txt"), sub);
    struct stat status;
    ASSERT_EQ(stat((top + "/sub").c_str(), &status), 0);
    EXPECT_EQ(sub.volume, static_cast<std::uint64_t>(status.st_dev));
    EXPECT_EQ(sub.index, static_cast<std::uint64_t>(status.st_ino));

    SearchEntry first;
    HANDLE parent = FindFirstTreeEntry(nullptr, 0, (top + "/*.txt").c_str(), TRUE, &first);
    ASSERT_NE(parent, INVALID_HANDLE_VALUE);
    const long place = PlaceOf(parent, first, "sub");
    ASSERT_GE(place, 0);
    SearchEntry entry;
    HANDLE child = FindFirstTreeEntry(parent, static_cast<DWORD>(place), "ignored/*.txt", TRUE, &entry);
    ASSERT_NE(child, INVALID_HANDLE_VALUE);
    EXPECT_EQ(idOf(child, "ignored/"), sub);
    EXPECT_TRUE(FindClose(child));
    EXPECT_TRUE(FindClose(parent));

    int notAHandle = 0;
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    EXPECT_FALSE(GetTreeDirectoryId(&notAHandle, top.c_str(), &volume, &index));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(EBADF));
}

// A batch's fill is its search's alone: a search closed once a batch was prepared for it, and
// another opened in another directory (where the first was, often: the same memory, the same
// descriptor), gives its own file at the place the batch holds, never the closed search's.
TEST(TreeSearchTest, ABatchPreparedForAClosedSearchGivesTheNextSearchItsOwnFiles) {
    TempDir dir;
    fs::create_directory(dir.Path() / "one");
    fs::create_directory(dir.Path() / "two");
    for (int i = 0; i < 4; ++i) {
        const std::string name = "f" + std::to_string(i);
        dir.Write("one/" + name, "one's " + name);
        dir.Write("two/" + name, "two's " + name + ", longer");
    }
    HANDLE batch = CreateOpenBatch();
    ASSERT_NE(batch, nullptr);
    // Columns: which search the first is; the second is always a tree's, unopened.
    for (const bool firstTree : {false, true}) {
        SCOPED_TRACE(firstTree ? "a tree's search first" : "a search of one directory first");
        SearchEntry entry;
        const std::string one = (dir.Path() / "one" / "f*").string();
        HANDLE first = firstTree ? FindFirstTreeEntry(nullptr, 0, one.c_str(), TRUE, &entry)
                                 : FindFirstSearchEntry(one.c_str(), &entry);
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        if (!firstTree) {
            ASSERT_TRUE(DeferSearchOpens(first));
        }
        const DWORD places[] = {0, 1, 2, 3};
        PrepareSearchOpens(batch, first, places, 4);
        EXPECT_TRUE(FindClose(first));
        HANDLE second = FindFirstTreeEntry(nullptr, 0, (dir.Path() / "two" / "f*").string().c_str(), TRUE, &entry);
        ASSERT_NE(second, INVALID_HANDLE_VALUE);
        for (DWORD place : places) {
            SCOPED_TRACE(place);
            WIN32_FIND_DATAA found;
            HANDLE file = INVALID_HANDLE_VALUE;
            ASSERT_TRUE(OpenSearchEntry(batch, second, place, &found, &file));
            ASSERT_NE(file, INVALID_HANDLE_VALUE);
            const std::string expected = "two's f" + std::to_string(place) + ", longer";
            EXPECT_EQ(found.nFileSizeLow, expected.size());
            EXPECT_EQ(BytesOf(file), expected);
        }
        EXPECT_TRUE(FindClose(second));
    }
    EXPECT_TRUE(CloseOpenBatch(batch));
}

}  // namespace
