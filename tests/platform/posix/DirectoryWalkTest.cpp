// The POSIX directory search and the files it opens: names in the listing's order, each file
// opened once relative to the searched directory, nothing but regular files opened, nothing left
// open, and no bytes made up for a file that ends early.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fileaccess/FileFinder.h"
#include "fileaccess/MappedFile.h"
#include "fileaccess/SearchOpener.h"
#include "platform/SearchOpen.h"
#include "platform/posix/DirectoryWalk.h"
#include "platform/posix/OpenFile.h"
#include "platform/posix/ReadAhead.h"
#include "platform/posix/UringBatch.h"
#include "platform/posix/FileIo.h"
#include "platform/posix/Views.h"
#include "platform/win32.h"
#include "support/BlockedFifoWriter.h"
#include "support/OpenDescriptors.h"
#include "support/PseudoRandom.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Every name one search yields, in its order.
std::vector<std::string> Yielded(const std::string& pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(pattern.c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        names.push_back(entry.cFileName);
    } while (FindNextFileA(search, &entry));
    EXPECT_TRUE(FindClose(search));
    return names;
}

// The whole of path as the layer reads it (opened, mapped, copied), or the error that stopped it.
struct Read {
    std::string bytes;
    DWORD error;
};
Read ReadThroughLayer(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {"", GetLastError()};
    Read result{"", 0};
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping == nullptr) {
        result.error = GetLastError();
    } else {
        DWORD high = 0;
        const DWORD low = GetFileSize(file, &high);
        const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
        if (view == nullptr) {
            result.error = GetLastError();
        } else {
            result.bytes.assign(static_cast<const char*>(view), (std::uint64_t{high} << 32) | low);
            EXPECT_TRUE(UnmapViewOfFile(view));
        }
        EXPECT_TRUE(CloseHandle(mapping));
    }
    EXPECT_TRUE(CloseHandle(file));
    return result;
}

// Two releases of the same files, "one" in release-1 and "two, longer" in release-2, and current
// pointing at the first, as a deploy leaves them.
void MakeReleases(const TempDir& dir, const std::vector<std::string>& names) {
    fs::create_directory(dir.Path() / "release-1");
    fs::create_directory(dir.Path() / "release-2");
    for (const std::string& name : names) {
        dir.Write("release-1/" + name, "one");
        dir.Write("release-2/" + name, "two, longer");
    }
    fs::create_directory_symlink("release-1", dir.Path() / "current");
}

// The deploy's flip: current re-pointed to release-2 in one rename.
void RePointCurrent(const TempDir& dir) {
    fs::create_directory_symlink("release-2", dir.Path() / "next");
    fs::rename(dir.Path() / "next", dir.Path() / "current");
}

TEST(DirectoryWalkTest, YieldsNamesInTheListingsOrder) {
    TempDir dir;
    // Written in no particular order; the expected order worked out by hand: case folded first
    // ('[' 0x5B and '_' 0x5F before every letter, bytes from 0x80 after them), case twins by
    // their bytes (upper case 0x41.. before lower case 0x61..), a prefix before its extensions.
    for (const char* name : {"readme", "b", "\xC3\xA9t\xC3\xA9", "_x", "ReadMe", "abc", "README",
                             "A", "[1]", "rEADME", "abc.d", "Zeta", "ab"}) {
        dir.Write(name, "x");
    }
    const std::vector<std::string> expected{".", "..", "[1]", "_x", "A", "ab", "abc", "abc.d", "b",
                                            "README", "ReadMe", "rEADME", "readme", "Zeta",
                                            "\xC3\xA9t\xC3\xA9"};
    EXPECT_EQ(Yielded((dir.Path() / "*").string()), expected);
    // Only the matching names, in the same order.
    EXPECT_EQ(Yielded((dir.Path() / "r*").string()),
              (std::vector<std::string>{"README", "ReadMe", "rEADME", "readme"}));
}

// The bytes of the entry at place of search, opened by its place, or the error that stopped it.
Read ReadByPlace(HANDLE search, DWORD place) {
    WIN32_FIND_DATAA entry;
    HANDLE file = INVALID_HANDLE_VALUE;
    if (!OpenSearchEntry(nullptr, search, place, &entry, &file)) return {"", GetLastError()};
    if (file == INVALID_HANDLE_VALUE) return {"", GetLastError()};
    Read result{"", 0};
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    const void* view = mapping != nullptr ? MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) : nullptr;
    if (view == nullptr) result.error = GetLastError();
    else result.bytes.assign(static_cast<const char*>(view), GetFileSize(file, nullptr));
    if (entry.nFileSizeLow != result.bytes.size() && result.error == 0) result.error = EIO;
    if (view != nullptr) {
        EXPECT_TRUE(UnmapViewOfFile(view));
    }
    if (mapping != nullptr) {
        EXPECT_TRUE(CloseHandle(mapping));
    }
    EXPECT_TRUE(CloseHandle(file));
    return result;
}

TEST(DirectoryWalkTest, EachEntryOpenedByItsPlaceIsReadFromTheDirectoryAsWalked) {
    // A deploy flips current from one release to the next while the walk is under way: every
    // entry opened by its place still comes from the directory the walk began in, its size and
    // bytes alike; its path, opened by CreateFileA, is the path's file as it stands, the new
    // release's, even right after the search yielded it.
    TempDir dir;
    MakeReleases(dir, {"a.txt", "b.txt"});

    const std::string pattern = (dir.Path() / "current" / "*.txt").string();
    const std::string prefix = (dir.Path() / "current").string() + "/";
    SearchEntry entry;
    HANDLE search = FindFirstSearchEntry(pattern.c_str(), &entry);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(entry.data.cFileName, "a.txt");
    EXPECT_EQ(entry.unopened, FALSE);
    EXPECT_EQ(ReadByPlace(search, entry.place).bytes, "one");

    RePointCurrent(dir);

    ASSERT_TRUE(FindNextSearchEntry(search, &entry));
    EXPECT_STREQ(entry.data.cFileName, "b.txt");
    EXPECT_EQ(entry.data.nFileSizeLow, 3u);
    EXPECT_EQ(entry.data.dwReserved0 | entry.data.dwReserved1, 0u);
    const Read b = ReadByPlace(search, entry.place);
    EXPECT_EQ(b.bytes, "one");
    EXPECT_EQ(b.error, 0u);
    EXPECT_EQ(ReadThroughLayer(prefix + entry.data.cFileName).bytes, "two, longer");
    // Both places still open as walked, the first too.
    EXPECT_EQ(ReadByPlace(search, 0).bytes, "one");
    EXPECT_FALSE(FindNextSearchEntry(search, &entry));
    EXPECT_TRUE(FindClose(search));
}

// FindNextFileA keeps nothing for CreateFileA: the path of the entry just yielded, opened on the
// search's own thread or another, is the path's file as it stands, never a descriptor the search
// opened before the directory was re-pointed; its place opens the walked file from any thread.
TEST(DirectoryWalkTest, CreateFileAOfAnEntryJustYieldedOpensThePathItself) {
    TempDir dir;
    MakeReleases(dir, {"a.txt", "b.txt"});
    const std::string path = (dir.Path() / "current" / "b.txt").string();
    const std::size_t before = OpenDescriptors();
    {
        WIN32_FIND_DATAA entry;
        HANDLE search = FindFirstFileA((dir.Path() / "current" / "*.txt").string().c_str(), &entry);
        ASSERT_NE(search, INVALID_HANDLE_VALUE);
        ASSERT_TRUE(FindNextFileA(search, &entry));
        EXPECT_STREQ(entry.cFileName, "b.txt");
        EXPECT_EQ(entry.nFileSizeLow, 3u);
        EXPECT_EQ(entry.dwReserved0 | entry.dwReserved1, 0u);
        RePointCurrent(dir);

        EXPECT_EQ(ReadThroughLayer(path).bytes, "two, longer");
        Read elsewhere{"", 0};
        Read byPlace{"", 0};
        std::thread other([&] {
            elsewhere = ReadThroughLayer(path);
            byPlace = ReadByPlace(search, 1);
        });
        other.join();
        EXPECT_EQ(elsewhere.bytes, "two, longer");
        EXPECT_EQ(byPlace.bytes, "one");
        EXPECT_TRUE(FindClose(search));
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

// The walk on every core: the search on one thread hands its names out by position, and four
// workers open them by identity, two each by itself and two through a read-ahead of its own,
// while the directory is re-pointed. Every file comes from the directory the names were read
// from, through a handle that maps like any other, and nothing stays open.
TEST(DirectoryWalkTest, WorkersOpenTheSearchsNamesByIdentityFromOtherThreads) {
    TempDir dir;
    std::vector<std::string> files;
    for (int i = 0; i < 3 * UringBatch::kSize; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%03d", i);
        files.push_back(name);
    }
    MakeReleases(dir, files);
    const std::size_t before = OpenDescriptors();
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((dir.Path() / "current" / "f*").string().c_str(), &entry);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    const auto* walk = static_cast<const DirectoryWalk*>(search);
    const NameTable& names = walk->Names();
    ASSERT_EQ(names.Count(), files.size());
    RePointCurrent(dir);

    constexpr int kWorkers = 4;
    std::vector<std::string> read(names.Count());
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            ReadAhead* readAhead = w >= 2 ? ReadAhead::Make() : nullptr;
            // Worker w takes every kWorkers-th batch of names.
            for (std::size_t first = static_cast<std::size_t>(w) * UringBatch::kSize; first < names.Count();
                 first += kWorkers * UringBatch::kSize) {
                const int count = static_cast<int>(std::min<std::size_t>(UringBatch::kSize, names.Count() - first));
                UringBatch::Name batch[UringBatch::kSize];
                for (int i = 0; i < count; ++i) batch[i] = {names.NameAt(first + i), names.TypeAt(first + i)};
                const bool filled = readAhead != nullptr && readAhead->Fill(walk->Directory(), batch, count);
                for (int i = 0; i < count; ++i) {
                    WalkedEntry opened;
                    const bool open = filled ? readAhead->Entry(i, walk->Directory(), batch[i].name, batch[i].type, opened)
                                             : OpenEntryAt(walk->Directory(), batch[i].name, batch[i].type, opened);
                    if (!open) continue;
                    HANDLE file = MakeFileHandle(opened);
                    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
                    const void* view = mapping != nullptr ? MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) : nullptr;
                    if (view != nullptr) read[first + i].assign(static_cast<const char*>(view), GetFileSize(file, nullptr));
                    if (view != nullptr) UnmapViewOfFile(view);
                    if (mapping != nullptr) CloseHandle(mapping);
                    CloseHandle(file);
                }
            }
            if (readAhead != nullptr) {
                readAhead->Stop();
                readAhead->LetGo();
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    EXPECT_TRUE(FindClose(search));
    for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(read[i], "one") << files[i];
    EXPECT_EQ(OpenDescriptors(), before);
}

// The walk's own road natively: the finder's entry opened by its place (FileFinder::Place,
// SearchOpener), the first entry and the rest alike. Between the search and the open, current is
// re-pointed to the next release and the walked file is replaced by a new one under its name: the
// open is of that name in the walked directory, never of the path, and describes what it opened:
// the file as walked where the search's read-ahead opened it already, else the new one.
TEST(DirectoryWalkTest, TheFindersEntryOpensByItsPlaceInTheWalkedDirectory) {
    TempDir dir;
    MakeReleases(dir, {"a.txt", "b.txt"});
    const fs::path here = fs::current_path();
    fs::current_path(dir.Path());

    FileFinder finder;
    finder.SetPattern("current/*.txt");
    EXPECT_TRUE(finder.OpensByPlace());
    ASSERT_TRUE(finder.Next());
    EXPECT_STREQ(finder.Entry().cFileName, "a.txt");
    EXPECT_EQ(finder.Place(), 0u);
    EXPECT_FALSE(finder.Unopened());
    RePointCurrent(dir);
    dir.Write("release-1/new", "newer!");
    fs::rename(dir.Path() / "release-1/new", dir.Path() / "release-1/a.txt");
    {
        SearchOpener opener(finder, false);
        SearchOpener::Opened opened = opener.Open(finder.Place(), true);
        ASSERT_TRUE(opened.there);
        EXPECT_STREQ(opened.entry.cFileName, "a.txt");
        MappedFile file;
        ASSERT_TRUE(file.Adopt(opened.file));
        const std::string bytes(reinterpret_cast<const char*>(file.View()), file.Size());
        EXPECT_TRUE(bytes == "one" || bytes == "newer!") << bytes;
        EXPECT_EQ(opened.entry.nFileSizeLow, bytes.size());
        EXPECT_TRUE(file.Close());

        ASSERT_TRUE(finder.Next());
        EXPECT_STREQ(finder.Entry().cFileName, "b.txt");
        EXPECT_EQ(finder.Place(), 1u);
        opened = opener.Open(finder.Place(), true);
        ASSERT_TRUE(opened.there);
        ASSERT_TRUE(file.Adopt(opened.file));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.View()), file.Size()), "one");
        EXPECT_TRUE(file.Close());
    }
    // The path is the other release's.
    MappedFile file;
    ASSERT_TRUE(file.Open(finder.Path()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.View()), file.Size()), "two, longer");
    EXPECT_TRUE(file.Close());
    finder.Close();
    fs::current_path(here);
}

// The usual Win32 order: the file handle closed right after the mapping is made, the mapping right
// after the view. The view reads on, the check after a digest still looks at its own file, and
// nothing stays open once it is unmapped.
TEST(DirectoryWalkTest, HandlesMayBeClosedBeforeTheirView) {
    TempDir dir;
    // Columns: bytes in the file (a copy, and a mapping), bytes left after a cut once every handle
    // is closed; a mapped file cut inside its last page no longer holds its view.
    const struct {
        std::size_t size;
        std::size_t left;
        bool stillBacked;
    } cases[] = {{1000, 1000, true}, {1000, 10, true}, {kReadLimit + 100, kReadLimit + 100, true},
                 {kReadLimit + 100, kReadLimit + 50, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " cut to " + std::to_string(c.left));
        const std::size_t before = OpenDescriptors();
        const auto path = dir.Write("file", std::string(c.size, 'v'));
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        ASSERT_NE(mapping, nullptr);
        EXPECT_TRUE(CloseHandle(file));
        const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(CloseHandle(mapping));
        // A descriptor opened now must not take the number the view still reads by.
        const int other = open(dir.Write("other", "x").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(other, 0);
        ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(c.left)), 0);
        EXPECT_EQ(std::string(static_cast<const char*>(view), 10), std::string(10, 'v'));
        errno = 0;
        EXPECT_EQ(ViewStillBacked(view, c.size), c.stillBacked);
        close(other);
        EXPECT_TRUE(UnmapViewOfFile(view));
        EXPECT_EQ(OpenDescriptors(), before);
    }
}

TEST(DirectoryWalkTest, AFifoIsNeverOpenedAndItsBlockedWriterStaysBlocked) {
    TempDir dir;
    const fs::path fifo = dir.Path() / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    BlockedFifoWriter writer(fifo.string());

    // Walked and opened as the tool does: by pattern, then by the entry's path.
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((dir.Path() / "*o").string().c_str(), &entry);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(entry.cFileName, "fifo");
    EXPECT_EQ(ReadThroughLayer(fifo.string()).error, static_cast<DWORD>(ENODEV));
    EXPECT_FALSE(FindNextFileA(search, &entry));
    EXPECT_TRUE(FindClose(search));
    // And by a path of its own.
    EXPECT_EQ(ReadThroughLayer(fifo.string()).error, static_cast<DWORD>(ENODEV));
    EXPECT_TRUE(writer.StillWaiting()) << "the writer was released before";
}

// The walk holds the directory and, when it batches, the ring and at most one batch of files (K,
// the entry just yielded among them); one by one, the entry just yielded alone. Nothing once it
// is over, whichever entries were opened, read or skipped.
TEST(DirectoryWalkTest, AtMostKPlusOneDescriptorsAndNoneAfterTheWalk) {
    TempDir dir;
    constexpr int kFiles = 3 * UringBatch::kSize + 5;
    for (int i = 0; i < kFiles; ++i) dir.Write(std::to_string(1000 + i), "bytes");
    fs::create_directory(dir.Path() / "sub");
    const std::size_t before = OpenDescriptors();
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((dir.Path() / "*").string().c_str(), &entry);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    int walked = 1;
    while (FindNextFileA(search, &entry)) {
        ++walked;
        EXPECT_LE(OpenDescriptors(), before + 1 + UringBatch::kSize + 1) << entry.cFileName;
        if (walked % 7 == 0) {
            EXPECT_EQ(ReadThroughLayer((dir.Path() / entry.cFileName).string()).bytes, "bytes");
        }
    }
    EXPECT_EQ(walked, kFiles + 3);
    EXPECT_TRUE(FindClose(search));
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST(DirectoryWalkTest, AFileCutBetweenOpeningAndReadingFailsWithEioNotZeros) {
    TempDir dir;
    // Columns: bytes in the file (each read into a copy; a mapped file that is cut faults later,
    // under the view guard), bytes left after the cut.
    const struct {
        std::size_t size;
        std::size_t left;
    } cases[] = {{1000, 999}, {1000, 0}, {kReadLimit, kReadLimit - 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " cut to " + std::to_string(c.left));
        const auto path = dir.Write("cut", std::string(c.size, 'c'));
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(c.left)), 0);
        HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        ASSERT_NE(mapping, nullptr);
        SetLastError(0);
        EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(EIO));
        EXPECT_TRUE(CloseHandle(mapping));
        EXPECT_TRUE(CloseHandle(file));
    }
}

// Views from an offset, as Windows gives them: the offset on the allocation granularity (here the
// page size), the length within the mapping or 0 for its rest; the check after a digest looks at
// the view's own end.
TEST(DirectoryWalkTest, ViewsFromAnOffsetMapThatPartOfTheFile) {
    TempDir dir;
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t size = 2 * kReadLimit + 2 * page + 100;
    const std::string bytes = PseudoRandom(size, 5);
    const auto path = dir.Write("file", bytes);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    // Columns: offset, bytes asked for (0: the rest), bytes expected (0: the call fails, EINVAL).
    const struct {
        std::size_t offset;
        std::size_t asked;
        std::size_t mapped;
    } cases[] = {
        {page, 0, size - page},                       // the rest, mapped
        {2 * kReadLimit + 2 * page, 0, 100},          // a short last part, read into a copy
        {page, 2 * kReadLimit, 2 * kReadLimit},       // a part in the middle
        {page, size - page + 1, 0},                   // past the end
        {page + 1, 0, 0},                             // off the page size
        {(size + page - 1) / page * page, 0, 0},      // at or past the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + ", " + std::to_string(c.asked));
        SetLastError(0);
        const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, static_cast<DWORD>(c.offset), c.asked);
        if (c.mapped == 0) {
            EXPECT_EQ(view, nullptr);
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(EINVAL));
            continue;
        }
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(std::string(static_cast<const char*>(view), c.mapped) == bytes.substr(c.offset, c.mapped));
        EXPECT_TRUE(ViewStillBacked(view, c.mapped));
        // Cut one byte short of the view's end: a mapped view no longer holds its bytes.
        ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(c.offset + c.mapped - 1)), 0);
        EXPECT_EQ(ViewStillBacked(view, c.mapped), ViewIsCopy(view));
        dir.Write("file", bytes);  // whole again, for the next case
        EXPECT_TRUE(UnmapViewOfFile(view));
    }
    EXPECT_TRUE(CloseHandle(mapping));
    EXPECT_TRUE(CloseHandle(file));
}

}  // namespace
