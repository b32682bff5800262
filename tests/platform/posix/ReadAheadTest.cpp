// The walk's batch of opens and reads seen from the layer's calls and the tool's road (FileFinder,
// then MappedFile): what each entry shows comes from the directory as walked whether the file was
// opened in a batch or by itself; bytes read ahead stay the file's for as long as a view or a
// handle needs them; and when the ring cannot be had or descriptors run out, the walk is the same
// walk, one file at a time. The tests hold on both paths; those that need the ring say so.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fileaccess/FileFinder.h"
#include "fileaccess/MappedFile.h"
#include "fileaccess/SearchOpener.h"
#include "platform/SearchOpen.h"
#include "platform/posix/FileIo.h"
#include "platform/posix/UringBatch.h"
#include "platform/posix/Views.h"
#include "platform/win32.h"
#include "support/BlockedFifoWriter.h"
#include "support/DescriptorLimit.h"
#include "support/OpenDescriptors.h"
#include "support/PseudoRandom.h"
#include "support/RingRefusal.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kBatch = UringBatch::kSize;

// True when this build has the ring and this machine lets it be set up.
bool RingAvailable() {
    UringBatch probe;
    return probe.Start(kReadLimit);
}

// True while this process holds an io_uring descriptor.
bool HoldsRing() {
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (fs::read_symlink(fd.path(), ec).string() == "anon_inode:[io_uring]") return true;
    }
    return false;
}

// n files of their own bytes, 1 to about 9,000 bytes long and one over the read limit, named so
// that they sort as made: their contents in that order.
std::vector<std::string> MakeFiles(TempDir& dir, const std::string& folder, int n, unsigned seed) {
    std::vector<std::string> contents;
    for (int i = 0; i < n; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%s/f%04d", folder.c_str(), i);
        const std::size_t size = i == n / 2 ? kReadLimit + 3 : 1 + static_cast<std::size_t>(i) * 211 % 9000;
        contents.push_back(PseudoRandom(size, seed + static_cast<unsigned>(i)));
        dir.Write(name, contents.back());
    }
    return contents;
}

// The bytes of a view of size bytes.
std::string Bytes(const void* view, std::uint64_t size) {
    return std::string(static_cast<const char*>(view), static_cast<std::size_t>(size));
}

// A short stand-in for bytes, so that a walk that differs prints names and sizes, not files.
std::string Mark(const std::string& bytes) { return std::to_string(std::hash<std::string>{}(bytes)); }

// The finder's current entry opened by its place, as the walk opens it, into file; false, with the
// last error set, when it cannot be opened or mapped.
bool OpenByPlace(const FileFinder& finder, MappedFile& file) {
    SearchOpener opener(finder, false);
    const SearchOpener::Opened opened = opener.Open(finder.Place(), true);
    if (!opened.there || opened.file == INVALID_HANDLE_VALUE) {
        SetLastError(opened.there ? opened.error : ENOENT);
        return false;
    }
    return file.Adopt(opened.file);
}

// Every entry of pattern as the tool's road sees it: name, size and bytes (Mark) of each file, "-" and
// the error for one that cannot be opened or mapped, one line each.
std::string WalkByRoad(const std::string& pattern) {
    std::string walk;
    FileFinder finder;
    finder.SetPattern(pattern.c_str());
    MappedFile file;
    while (finder.Next()) {
        const WIN32_FIND_DATAA& entry = finder.Entry();
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
        walk += entry.cFileName;
        walk += ' ' + std::to_string(entry.nFileSizeLow) + ' ';
        if (OpenByPlace(finder, file)) {
            walk += std::to_string(file.Size()) + ' ' + Mark(Bytes(file.View(), file.Size()));
        } else {
            walk += "- " + std::to_string(GetLastError());
        }
        file.Close();
        walk += '\n';
    }
    finder.Close();
    return walk;
}

// A walk of several batches uses the ring where there is one, and gives it back with the search.
// A second search meanwhile walks one file at a time, and sees what it sees afterwards.
TEST(ReadAheadTest, TheWalkRunsThroughTheRingWhereThereIsOneAndGivesItBack) {
    if (!RingAvailable()) GTEST_SKIP() << "no io_uring in this build or on this machine";
    TempDir dir;
    MakeFiles(dir, ".", 2 * kBatch + 1, 1);
    const std::string some = (dir.Path() / "f000*").string();
    ASSERT_FALSE(HoldsRing());
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((dir.Path() / "*").string().c_str(), &entry);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(HoldsRing());
    const std::string meanwhile = WalkByRoad(some);
    EXPECT_TRUE(FindClose(search));
    EXPECT_FALSE(HoldsRing());
    EXPECT_EQ(meanwhile, WalkByRoad(some));
    EXPECT_NE(meanwhile, "");
}

// Every file of several batches, read by the tool's road, has its own size and bytes, whichever
// way it was read: ahead in a batch, into a copy, or mapped (the one over the limit).
TEST(ReadAheadTest, EveryFileOfSeveralBatchesIsReadWhole) {
    TempDir dir;
    const std::vector<std::string> contents = MakeFiles(dir, ".", 3 * kBatch + 7, 2);
    std::string expected;
    for (std::size_t i = 0; i < contents.size(); ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%04d", static_cast<int>(i));
        const std::string size = std::to_string(contents[i].size());
        expected += std::string(name) + ' ' + size + ' ' + size + ' ' + Mark(contents[i]) + '\n';
    }
    EXPECT_EQ(WalkByRoad((dir.Path() / "*").string()), expected);
}

// A deploy re-points current from one release to the next early in the walk: every later file,
// in this batch or the next ones, still comes from the release the walk began in, size and bytes.
TEST(ReadAheadTest, ADirectoryRePointedDuringTheWalkCannotMixAcrossBatches) {
    TempDir dir;
    fs::create_directory(dir.Path() / "release-1");
    fs::create_directory(dir.Path() / "release-2");
    const std::vector<std::string> one = MakeFiles(dir, "release-1", 2 * kBatch + 3, 3);
    MakeFiles(dir, "release-2", 2 * kBatch + 3, 4);
    fs::create_directory_symlink("release-1", dir.Path() / "current");
    const fs::path here = fs::current_path();
    fs::current_path(dir.Path());

    FileFinder finder;
    finder.SetPattern("current/f*");
    MappedFile file;
    std::size_t i = 0;
    for (; finder.Next(); ++i) {
        SCOPED_TRACE(finder.Entry().cFileName);
        if (i == 1) {
            fs::create_directory_symlink("release-2", "next");
            fs::rename("next", "current");
        }
        ASSERT_LT(i, one.size());
        EXPECT_EQ(finder.Entry().nFileSizeLow, one[i].size());
        ASSERT_TRUE(OpenByPlace(finder, file));
        EXPECT_EQ(Bytes(file.View(), file.Size()), one[i]);
        EXPECT_TRUE(file.Close());
    }
    EXPECT_EQ(i, one.size());
    finder.Close();
    fs::current_path(here);
}

// A view of the first file is held while the walk goes on past its batch, and the handle of the
// second is mapped only once the walk is over: neither shows another file's bytes, and nothing
// stays open once they are given back.
TEST(ReadAheadTest, BytesReadAheadStayTheFilesWhileAViewOrAHandleOutlivesTheirBatch) {
    TempDir dir;
    const std::vector<std::string> contents = MakeFiles(dir, ".", 4 * kBatch, 5);
    const std::size_t before = OpenDescriptors();
    SearchEntry entry;
    HANDLE search = FindFirstSearchEntry((dir.Path() / "f*").string().c_str(), &entry);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    const auto open = [&] {
        WIN32_FIND_DATAA described;
        HANDLE file = INVALID_HANDLE_VALUE;
        EXPECT_TRUE(OpenSearchEntry(nullptr, search, entry.place, &described, &file));
        return file;
    };
    HANDLE first = open();
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    HANDLE firstMapping = CreateFileMappingA(first, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(firstMapping, nullptr);
    const void* firstView = MapViewOfFile(firstMapping, FILE_MAP_READ, 0, 0, 0);
    ASSERT_NE(firstView, nullptr);
    ASSERT_TRUE(FindNextSearchEntry(search, &entry));
    HANDLE second = open();
    ASSERT_NE(second, INVALID_HANDLE_VALUE);

    std::size_t walked = 2;
    for (; FindNextSearchEntry(search, &entry); ++walked) {
        if (walked == kBatch + 5) {
            // Past the first batch: the view still shows the first file; given back, the batch
            // may fill again.
            EXPECT_EQ(Bytes(firstView, contents[0].size()), contents[0]);
            EXPECT_TRUE(UnmapViewOfFile(firstView));
            EXPECT_TRUE(CloseHandle(firstMapping));
            EXPECT_TRUE(CloseHandle(first));
        }
        EXPECT_EQ(entry.data.nFileSizeLow, contents[walked].size());
    }
    EXPECT_EQ(walked, contents.size());
    EXPECT_TRUE(FindClose(search));

    HANDLE secondMapping = CreateFileMappingA(second, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(secondMapping, nullptr);
    const void* secondView = MapViewOfFile(secondMapping, FILE_MAP_READ, 0, 0, 0);
    ASSERT_NE(secondView, nullptr);
    EXPECT_EQ(Bytes(secondView, contents[1].size()), contents[1]);
    EXPECT_TRUE(UnmapViewOfFile(secondView));
    EXPECT_TRUE(CloseHandle(secondMapping));
    EXPECT_TRUE(CloseHandle(second));
    EXPECT_EQ(OpenDescriptors(), before);
}

// A FIFO among the files of a batch is never opened: its blocked writer stays blocked, and the
// files around it are read.
TEST(ReadAheadTest, AFifoInABatchIsNeverOpenedAndItsBlockedWriterStaysBlocked) {
    TempDir dir;
    MakeFiles(dir, ".", kBatch, 6);
    const fs::path fifo = dir.Path() / "f0010-fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    BlockedFifoWriter writer(fifo.string());
    const std::string walk = WalkByRoad((dir.Path() / "*").string());
    EXPECT_NE(walk.find("\nf0010-fifo 0 - " + std::to_string(ENODEV) + "\nf0011 "), std::string::npos);
    EXPECT_TRUE(writer.StillWaiting()) << "the writer was released";
}

// Descriptors run out in the first batch: the ring is given back and the walk goes on one file at
// a time, with the descriptors a walk without the ring would have had: the same walk.
TEST(ReadAheadTest, RunningOutOfDescriptorsInABatchGivesTheSameWalk) {
    TempDir dir;
    MakeFiles(dir, ".", 2 * kBatch + 3, 7);
    const std::string pattern = (dir.Path() / "*").string();
    const std::string unlimited = WalkByRoad(pattern);
    const std::size_t before = OpenDescriptors();
    for (int left : {2, 3, kBatch}) {
        SCOPED_TRACE(left);
        DescriptorLimit limit(left);
        EXPECT_EQ(WalkByRoad(pattern), unlimited);
        EXPECT_EQ(OpenDescriptors(), before);
    }
}

// As in a container whose seccomp filter refuses io_uring_setup: the same walk, by either error.
TEST(ReadAheadTest, ARingRefusedAtRunTimeGivesTheSameWalk) {
    TempDir dir;
    MakeFiles(dir, ".", 2 * kBatch + 3, 8);
    const std::string pattern = (dir.Path() / "*").string();
    const std::string expected = WalkByRoad(pattern);
    for (int error : {ENOSYS, EPERM}) {
        SCOPED_TRACE(error);
        TempDir elsewhere;
        const fs::path saved = elsewhere.Path() / "walk";
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (!RefuseRingSetup(error) || RingAvailable()) std::_Exit(2);
            std::ofstream(saved, std::ios::binary) << WalkByRoad(pattern);
            std::_Exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        std::ifstream in(saved, std::ios::binary);
        const std::string walk{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_EQ(walk, expected);
    }
}

}  // namespace
