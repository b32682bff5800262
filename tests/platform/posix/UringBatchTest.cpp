// The io_uring batch on real files: each file opened, described and read whole at its size, a
// file that ends early never read as zeros, nothing but DT_REG entries opened, no more than the
// ring's and one batch's descriptors open, and a batch that gives its names back when
// descriptors run out or the ring cannot be had. Skipped where the build has no ring.
#include "platform/posix/UringBatch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/BlockedFifoWriter.h"
#include "support/DescriptorLimit.h"
#include "support/OpenDescriptors.h"
#include "support/PageCache.h"
#include "support/PseudoRandom.h"
#include "support/RingRefusal.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kLimit = 64 * 1024;
constexpr int kSize = UringBatch::kSize;

std::string Shown(const UringBatch::Entry& entry) {
    return std::string(reinterpret_cast<const char*>(entry.bytes), static_cast<std::size_t>(entry.status.st_size));
}

// A temporary directory open as a descriptor, and a batch started over it.
class UringBatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!batch.Start(kLimit)) GTEST_SKIP() << "no io_uring in this build or on this machine";
        directory = open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(directory, 0);
    }
    void TearDown() override {
        if (directory >= 0) close(directory);
    }

    // Fills the batch with these names, each typed DT_REG unless given otherwise.
    bool Fill(const std::vector<std::string>& names, const std::vector<unsigned char>& types = {},
              bool cachedOnly = false) {
        std::vector<UringBatch::Name> list;
        for (std::size_t i = 0; i < names.size(); ++i) {
            list.push_back({names[i].c_str(), i < types.size() ? types[i] : static_cast<unsigned char>(DT_REG)});
        }
        return batch.Fill(directory, list.data(), static_cast<int>(list.size()), cachedOnly);
    }

    // n files f000.. of 1 to 4,000 bytes, each its own bytes; their names and contents.
    void MakeFiles(int n, std::vector<std::string>& names, std::vector<std::string>& contents) {
        for (int i = 0; i < n; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "f%03d", i);
            names.emplace_back(name);
            contents.push_back(PseudoRandom(1 + static_cast<std::size_t>(i) * 37 % 4000, static_cast<unsigned>(i)));
            dir.Write(name, contents.back());
        }
    }

    TempDir dir;
    UringBatch batch;
    int directory = -1;
};

// Columns: file size, whether the batch reads it (at most the limit, and not empty).
TEST_F(UringBatchTest, ReadsEveryFileWithinTheLimitWholeAndLeavesTheRestOpen) {
    const struct {
        std::size_t size;
        bool read;
    } cases[] = {{0, false},          {1, true},           {100, true},         {4095, true},
                 {4096, true},        {4097, true},        {kLimit - 1, true},  {kLimit, true},
                 {kLimit + 1, false}, {3 * kLimit, false}};
    std::vector<std::string> names;
    std::vector<std::string> contents;
    for (const auto& c : cases) {
        char name[24];
        std::snprintf(name, sizeof name, "s%zu", c.size);
        names.emplace_back(name);
        contents.push_back(PseudoRandom(c.size, static_cast<unsigned>(c.size)));
        dir.Write(names.back(), contents.back());
    }
    ASSERT_TRUE(Fill(names));
    ASSERT_EQ(batch.Count(), static_cast<int>(names.size()));
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const UringBatch::Entry& entry = batch.At(static_cast<int>(i));
        EXPECT_FALSE(entry.skipped);
        ASSERT_GE(entry.fd, 0);
        EXPECT_EQ(entry.openError, 0);
        EXPECT_TRUE(S_ISREG(entry.status.st_mode));
        EXPECT_EQ(static_cast<std::size_t>(entry.status.st_size), cases[i].size);
        EXPECT_EQ(entry.readError, 0);
        ASSERT_EQ(entry.bytes != nullptr, cases[i].read);
        if (cases[i].read) {
            EXPECT_EQ(Shown(entry), contents[i]);
        }
        // The descriptor is the file's: what is not read here can be read through it.
        struct stat byPath;
        ASSERT_EQ(stat((dir.Path() / names[i]).c_str(), &byPath), 0);
        EXPECT_EQ(entry.status.st_ino, byPath.st_ino);
    }
}

TEST_F(UringBatchTest, AFileGoneSinceTheListingIsItsOwnFailureNotTheBatchs) {
    std::vector<std::string> names;
    std::vector<std::string> contents;
    MakeFiles(3, names, contents);
    fs::remove(dir.Path() / names[1]);
    ASSERT_TRUE(Fill(names));
    EXPECT_EQ(batch.At(1).fd, -1);
    EXPECT_EQ(batch.At(1).openError, ENOENT);
    EXPECT_EQ(batch.At(1).bytes, nullptr);
    for (int i : {0, 2}) {
        EXPECT_GE(batch.At(i).fd, 0);
        EXPECT_EQ(Shown(batch.At(i)), contents[static_cast<std::size_t>(i)]);
    }
}

// A file that ends before its fstat size (sysfs gives every attribute 4096): the bytes that are
// not there are never shown, as zeros or otherwise.
// Asked for cached bytes only, a read that comes back short is no error of the batch's: the file
// is left for the per-file path, which finds the same EIO.
TEST_F(UringBatchTest, AFileEndingBeforeItsSizeIsAReadErrorEioOrUnreadWhenCachedOnly) {
    for (const char* path : {"/sys/kernel/uevent_seqnum", "/sys/devices/system/cpu/online"}) {
        const fs::path file(path);
        struct stat status;
        if (stat(path, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size != 4096) continue;
        const int parent = open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(parent, 0);
        const std::string name = file.filename().string();
        const UringBatch::Name list[] = {{name.c_str(), DT_REG}};
        for (const bool cachedOnly : {false, true}) {
            SCOPED_TRACE(cachedOnly ? "cached only" : "any bytes");
            ASSERT_TRUE(batch.Fill(parent, list, 1, cachedOnly));
            EXPECT_GE(batch.At(0).fd, 0);
            EXPECT_EQ(batch.At(0).readError, cachedOnly ? 0 : EIO);
            EXPECT_EQ(batch.At(0).bytes, nullptr);
        }
        close(parent);
        return;
    }
    GTEST_SKIP() << "no sysfs attribute to read";
}

TEST_F(UringBatchTest, FilesWhosePagesLeftTheCacheAreReadInFull) {
    std::vector<std::string> names;
    std::vector<std::string> contents;
    MakeFiles(kSize, names, contents);
    // Written back, then dropped from the page cache: a non-blocking read of them in the ring
    // would wait for the disk, which it may refuse (EAGAIN). No other file is touched.
    for (const std::string& name : names) {
        const int fd = openat(directory, name.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        fdatasync(fd);
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        close(fd);
    }
    ASSERT_TRUE(Fill(names));
    for (int i = 0; i < kSize; ++i) {
        EXPECT_EQ(batch.At(i).readError, 0) << names[static_cast<std::size_t>(i)];
        ASSERT_NE(batch.At(i).bytes, nullptr) << names[static_cast<std::size_t>(i)];
        EXPECT_EQ(Shown(batch.At(i)), contents[static_cast<std::size_t>(i)]);
    }
}

// Columns: how much of the file the cache holds (none, all, its first page of three, all but its
// last page), whether the reads take cached bytes only, and whether the batch then reads it. A
// file it does not read is opened and described all the same, with no error.
TEST_F(UringBatchTest, CachedOnlyReadsTheFilesTheCacheHoldsWholeAndLeavesTheRestUnread) {
    const std::string why = WhyNotDroppable(dir.Path().string());
    if (!why.empty()) GTEST_SKIP() << why;
    enum class Held { None, All, FirstPage, AllButLast };
    const struct {
        const char* what;
        Held held;
        bool cachedOnly;
        bool read;
    } cases[] = {
        {"cold, cached only", Held::None, true, false},    {"warm, cached only", Held::All, true, true},
        {"first page, cached only", Held::FirstPage, true, false},
        {"all but the last page, cached only", Held::AllButLast, true, false},
        {"cold, any bytes", Held::None, false, true},      {"first page, any bytes", Held::FirstPage, false, true},
    };
    constexpr std::size_t kFileSize = 3 * 4096 - 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string content = PseudoRandom(kFileSize, static_cast<unsigned>(c.held) + 11);
        const std::string path = dir.Write("f", content).string();
        if (c.held != Held::All) {
            ASSERT_TRUE(DropFromCache(path));
        }
        if (c.held == Held::FirstPage) {
            ASSERT_TRUE(Touch(path, 0, 4096));
        }
        if (c.held == Held::AllButLast) {
            ASSERT_TRUE(Touch(path, 4096, 4096));
            ASSERT_TRUE(Touch(path, 0, 4096));
        }
        ASSERT_TRUE(Fill({"f"}, {}, c.cachedOnly));
        const UringBatch::Entry& entry = batch.At(0);
        EXPECT_GE(entry.fd, 0);
        EXPECT_EQ(entry.openError, 0);
        EXPECT_EQ(static_cast<std::size_t>(entry.status.st_size), kFileSize);
        EXPECT_EQ(entry.readError, 0);
        ASSERT_EQ(entry.bytes != nullptr, c.read);
        if (c.read) {
            EXPECT_EQ(Shown(entry), content);
        }
    }
}

// Columns: what stands at the name, the type the listing gave it.
TEST_F(UringBatchTest, OnlyEntriesTypedAsRegularFilesAreOpened) {
    const fs::path fifo = dir.Path() / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    BlockedFifoWriter writer(fifo.string());
    fs::create_directory(dir.Path() / "sub");
    dir.Write("file", "bytes");
    fs::create_symlink("file", dir.Path() / "link");
    const std::size_t before = OpenDescriptors();
    ASSERT_TRUE(Fill({"fifo", "sub", "link", "file", "fifo"}, {DT_FIFO, DT_DIR, DT_LNK, DT_UNKNOWN, DT_CHR}));
    for (int i = 0; i < batch.Count(); ++i) {
        EXPECT_TRUE(batch.At(i).skipped) << i;
        EXPECT_EQ(batch.At(i).fd, -1) << i;
        EXPECT_EQ(batch.At(i).openError, 0) << i;
    }
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_TRUE(writer.StillWaiting()) << "the FIFO was opened";
}

// Typed DT_REG by the listing, replaced before the batch came to it.
TEST_F(UringBatchTest, AnEntryThatIsNoRegularFileByNowIsRefusedAndNotHeld) {
    fs::create_directory(dir.Path() / "was-a-file");
    const std::size_t before = OpenDescriptors();
    ASSERT_TRUE(Fill({"was-a-file"}));
    EXPECT_EQ(batch.At(0).fd, -1);
    EXPECT_EQ(batch.At(0).openError, ENODEV);
    EXPECT_FALSE(batch.At(0).skipped);
    batch.Flush();
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(UringBatchTest, MoreNamesThanOneBatchAreRefusedWhole) {
    std::vector<std::string> names;
    std::vector<std::string> contents;
    MakeFiles(kSize + 1, names, contents);
    const std::size_t before = OpenDescriptors();
    EXPECT_FALSE(Fill(names));
    EXPECT_EQ(OpenDescriptors(), before);
    names.pop_back();
    EXPECT_TRUE(Fill(names));
    EXPECT_EQ(batch.Count(), kSize);
}

// 200 files in batches of 32: after each, the ring and one batch's descriptors at most, whether
// the caller hands back what it took or closes it itself; none once the batch is gone. And with
// just those descriptors left to the process, no open of any batch runs short: the closes of
// the batch before are done before its opens.
TEST_F(UringBatchTest, HoldsAtMostOneBatchOfDescriptorsAndTheRing) {
    std::vector<std::string> names;
    std::vector<std::string> contents;
    MakeFiles(200, names, contents);
    const std::size_t baseline = OpenDescriptors() - 1;  // the ring's own
    for (bool limited : {false, true}) {
        SCOPED_TRACE(limited ? "limited to one batch" : "unlimited");
        // One more for counting them.
        std::optional<DescriptorLimit> limit;
        if (limited) limit.emplace(kSize + 1);
        for (std::size_t first = 0; first < names.size(); first += kSize) {
            const std::size_t n = std::min<std::size_t>(kSize, names.size() - first);
            ASSERT_TRUE(Fill(std::vector<std::string>(names.begin() + first, names.begin() + first + n)))
                << "batch at " << first;
            EXPECT_LE(OpenDescriptors(), baseline + 1 + kSize);
            for (int i = 0; i < batch.Count(); ++i) {
                ASSERT_EQ(Shown(batch.At(i)), contents[first + static_cast<std::size_t>(i)]);
                // One taken and closed by the caller, one taken and handed back, the rest left.
                if (i == 0) close(batch.Take(i));
                if (i == 1) batch.Retire(batch.Take(i));
            }
        }
        batch.Flush();
        EXPECT_EQ(OpenDescriptors(), baseline + 1);
    }
    {
        UringBatch other;
        ASSERT_TRUE(other.Start(kLimit));
        const UringBatch::Name list[] = {{names[0].c_str(), DT_REG}, {names[1].c_str(), DT_REG}};
        ASSERT_TRUE(other.Fill(directory, list, 2));
        EXPECT_EQ(OpenDescriptors(), baseline + 1 + 1 + 2);
    }
    EXPECT_EQ(OpenDescriptors(), baseline + 1);
}

TEST_F(UringBatchTest, ATakenDescriptorIsTheCallersAndAHandedBackOneIsClosed) {
    std::vector<std::string> names;
    std::vector<std::string> contents;
    MakeFiles(4, names, contents);
    ASSERT_TRUE(Fill({names[0], names[1]}));
    const ino_t kept = batch.At(0).status.st_ino;
    const int taken = batch.Take(0);
    const int back = batch.Take(1);
    EXPECT_EQ(batch.Take(0), -1) << "taken twice";
    batch.Retire(back);
    ASSERT_TRUE(Fill({names[2], names[3]}));
    struct stat status;
    ASSERT_EQ(fstat(taken, &status), 0) << "the next batch closed a taken descriptor";
    EXPECT_EQ(status.st_ino, kept);
    close(taken);
    batch.Flush();
    // Nothing has been opened since the flush: the number handed back is free again.
    EXPECT_EQ(fcntl(back, F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
}

// Too few descriptors for a batch: the names are given back, nothing is held, and the batch
// works again once descriptors are there.
TEST_F(UringBatchTest, RunningOutOfDescriptorsGivesTheNamesBack) {
    std::vector<std::string> names;
    std::vector<std::string> contents;
    MakeFiles(kSize, names, contents);
    const std::size_t before = OpenDescriptors();
    {
        DescriptorLimit limit(5);
        EXPECT_FALSE(Fill(names));
        EXPECT_EQ(batch.Count(), 0);
        EXPECT_EQ(OpenDescriptors(), before);
    }
    ASSERT_TRUE(Fill(names));
    EXPECT_EQ(Shown(batch.At(kSize - 1)), contents.back());
}

TEST(UringBatchStartTest, NoDescriptorForTheRingMeansNoBatch) {
    {
        UringBatch probe;
        if (!probe.Start(kLimit)) GTEST_SKIP() << "no io_uring in this build or on this machine";
    }
    const std::size_t before = OpenDescriptors();
    UringBatch batch;
    {
        DescriptorLimit limit(0);
        EXPECT_FALSE(batch.Start(kLimit));
    }
    EXPECT_FALSE(batch.Started());
    EXPECT_EQ(OpenDescriptors(), before);
    const UringBatch::Name name{"x", DT_REG};
    EXPECT_FALSE(batch.Fill(AT_FDCWD, &name, 1));
    EXPECT_TRUE(batch.Start(kLimit));
}

// In a child: refuses io_uring_setup with error, as a container's seccomp filter does, then ends
// with 0 when the batch does not start.
[[noreturn]] void StartUnderSeccomp(int error) {
    if (!RefuseRingSetup(error)) std::_Exit(2);
    UringBatch batch;
    std::_Exit(batch.Start(kLimit) ? 1 : 0);
}

// As in a container whose seccomp filter refuses io_uring_setup, by either error in use.
TEST(UringBatchStartTest, ARingRefusedBySeccompMeansNoBatch) {
    {
        UringBatch probe;
        if (!probe.Start(kLimit)) GTEST_SKIP() << "no io_uring in this build or on this machine";
    }
    for (int error : {ENOSYS, EPERM}) {
        EXPECT_EXIT(StartUnderSeccomp(error), ::testing::ExitedWithCode(0), "") << "errno " << error;
    }
}

}  // namespace
