// A file that changes between the moment its state is taken and the end of its read (another
// process cut it and wrote it again, or rewrote it): its bytes may never have been the file's all
// at once. It is read once more; one that changes again is reported as a cut file is (EIO) and
// left out. The change is made right before the layer reads the file's bytes (a pread, the
// io_uring batch's read, or a mapped view), as another process could make it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Faults.h"
#include "InProcessRun.h"
#include "check/Vorcheck.h"
#include "platform/posix/FileIo.h"
#include "support/Listing.h"
#include "support/OpensslDigests.h"
#include "support/PseudoRandom.h"
#include "support/Report.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

namespace {

constexpr std::size_t kSmall = 12000;  // read into memory (a pread, or read ahead)
constexpr std::size_t kMapped = kReadLimit + 8 * 4096 + 1696;  // mapped, or read window by window

// What another process does to the file before a read of it.
enum class Change {
    CutAndRestored,  // cut to 2,560 bytes, its own bytes written back: the same bytes in the end
    Rewritten,       // the same size, other bytes
    Grown,           // 100 bytes more
};

// Makes change to path (whose first contents are original) before the first read of it, or before
// every read when always is set; counts the changes.
class Changer {
public:
    Changer(std::string path, std::string original, Change change, bool always)
        : path(std::move(path)), original(std::move(original)), change(change), always(always) {
        struct stat status;
        EXPECT_EQ(stat(this->path.c_str(), &status), 0);
        inode = status.st_ino;
        ActBeforeViewRead([this] { Act(); });
        ActBeforeFileRead([this](int fd) {
            struct stat read;
            if (fstat(fd, &read) == 0 && read.st_ino == inode) Act();
        });
    }
    Changer(const Changer&) = delete;
    Changer& operator=(const Changer&) = delete;
    int Changes() const { return changes; }
    // The bytes the file holds after the changes.
    std::string Final() const {
        switch (change) {
        case Change::CutAndRestored: return original;
        case Change::Rewritten: return PseudoRandom(original.size(), 99);
        case Change::Grown: return original + std::string(100 * static_cast<std::size_t>(changes), 'g');
        }
        return original;
    }

private:
    void Act() {
        if (!always && changes > 0) return;
        const int fd = open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        switch (change) {
        case Change::CutAndRestored:
            ASSERT_EQ(ftruncate(fd, 2560), 0);
            ASSERT_EQ(pwrite(fd, original.data() + 2560, original.size() - 2560, 2560),
                      static_cast<ssize_t>(original.size() - 2560));
            break;
        case Change::Rewritten: {
            const std::string other = PseudoRandom(original.size(), 99);
            ASSERT_EQ(pwrite(fd, other.data(), other.size(), 0), static_cast<ssize_t>(other.size()));
            break;
        }
        case Change::Grown: {
            struct stat status;
            ASSERT_EQ(fstat(fd, &status), 0);
            const std::string more(100, 'g');
            ASSERT_EQ(pwrite(fd, more.data(), more.size(), status.st_size), 100);
            break;
        }
        }
        close(fd);
        ++changes;
    }

    std::string path;
    std::string original;
    Change change;
    bool always;
    ino_t inode = 0;
    std::atomic<int> changes{0};
};

struct Road {
    const char* engine;   // scalar: one file through its views; avx2: windows into the lanes
    const char* threads;  // 1: the walk's own thread and read-ahead; 8: the workers'
    std::size_t size;
};

std::vector<Road> Roads() {
    std::vector<Road> roads;
    for (const char* engine : {"scalar", "avx2"}) {
        // The lanes' road wherever the CPU has them.
        if (std::strcmp(engine, "avx2") == 0 && !__builtin_cpu_supports("avx2")) continue;
        for (const char* threads : {"1", "8"})
            for (std::size_t size : {kSmall, kMapped}) roads.push_back({engine, threads, size});
    }
    return roads;
}

std::string Trace(const Road& road, Change change) {
    return std::string(road.engine) + " threads=" + road.threads + " size=" + std::to_string(road.size) +
           " change=" + std::to_string(static_cast<int>(change));
}

// vorsum over a.txt, m.bin (of the road's size) and z.txt while m.bin is changed as it is read:
// once, or at every read (everyRead).
struct ChangedRun {
    InProcessResult result;
    int changes = 0;
    std::string final;   // m.bin's bytes at the end
    std::string digest;  // openssl's digest of m.bin at the end
};

ChangedRun RunWhileChanging(const Road& road, Change change, bool everyRead) {
    const ScopedEnvironment engine("VORSUM_ENGINE", road.engine);
    const ScopedThreads threads(road.threads);
    TempDir dir;
    dir.Write("a.txt", "abc");
    dir.Write("z.txt", "abc");
    const std::string original = PseudoRandom(road.size, 7);
    const auto path = dir.Write("m.bin", original);
    ClearFaults();
    ChangedRun run;
    {
        Changer changer(path.string(), original, change, everyRead);
        run.result = RunInProcess({}, dir.Path());
        run.changes = changer.Changes();
        run.final = changer.Final();
    }
    ClearFaults();
    run.digest = OpensslDigestOfFile(path.string()).value_or("openssl failed");
    return run;
}

TEST(ChangedFileTest, AFileChangedOnceWhileReadIsReadAgainAndListedAsItIsNow) {
    for (const Road& road : Roads()) {
        for (Change change : {Change::CutAndRestored, Change::Rewritten, Change::Grown}) {
            SCOPED_TRACE(Trace(road, change));
            const ChangedRun run = RunWhileChanging(road, change, false);
            const InProcessResult& r = run.result;
            EXPECT_EQ(run.changes, 1);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            const std::vector<ListingLine> lines = ParseListing(r.out, "\n");
            ASSERT_EQ(lines.size(), 3u);
            EXPECT_EQ(lines[1].name, "m.bin");
            EXPECT_EQ(lines[1].size, run.final.size());
            EXPECT_EQ(lines[1].digest, run.digest);
            EXPECT_EQ(r.leaked, 0);
        }
    }
}

TEST(ChangedFileTest, AFileThatChangesAgainWhenReadAgainIsReportedAndLeftOut) {
    for (const Road& road : Roads()) {
        for (Change change : {Change::CutAndRestored, Change::Rewritten}) {
            SCOPED_TRACE(Trace(road, change));
            const ChangedRun run = RunWhileChanging(road, change, true);
            const InProcessResult& r = run.result;
            EXPECT_GE(run.changes, 2);
            // Reported and left out as a file cut while read: per-file, so the status stays 0.
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(NamesOf(r.out), (std::vector<std::string>{"a.txt", "z.txt"}));
            EXPECT_EQ(r.err, Report(EIO));
            EXPECT_EQ(r.leaked, 0);
        }
    }
}

// A read that comes up short is a cut file, never zeros: the file cut to 2,560 bytes right before
// its bytes are read, and left so.
TEST(ChangedFileTest, AFileCutRightBeforeItsReadIsNeverListedWithZeros) {
    for (const Road& road : Roads()) {
        SCOPED_TRACE(Trace(road, Change::CutAndRestored));
        const ScopedEnvironment engine("VORSUM_ENGINE", road.engine);
        const ScopedThreads threads(road.threads);
        TempDir dir;
        dir.Write("a.txt", "abc");
        const auto path = dir.Write("m.bin", PseudoRandom(road.size, 7));
        struct stat status;
        ASSERT_EQ(stat(path.c_str(), &status), 0);
        ClearFaults();
        std::atomic<int> cuts{0};
        const auto cut = [&] {
            if (cuts++ == 0) {
                EXPECT_EQ(truncate(path.c_str(), 2560), 0);
            }
        };
        ActBeforeViewRead(cut);
        ActBeforeFileRead([&](int fd) {
            struct stat read;
            if (fstat(fd, &read) == 0 && read.st_ino == status.st_ino) cut();
        });
        const InProcessResult r = RunInProcess({}, dir.Path());
        ClearFaults();
        EXPECT_GE(cuts.load(), 1);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.leaked, 0);
        const std::vector<ListingLine> lines = ParseListing(r.out, "\n");
        ASSERT_GE(lines.size(), 1u);
        EXPECT_EQ(lines[0].name, "a.txt");
        // The batch that opens files together reads ahead of the read that lists the file, on one
        // thread as on several, and may be cut instead: the file is then opened and read as it is
        // by now, which is a state it had.
        if (lines.size() == 2) {
            EXPECT_EQ(lines[1].name, "m.bin");
            EXPECT_EQ(lines[1].size, 2560u);
            EXPECT_EQ(lines[1].digest, OpensslDigestOfFile(path.string()).value_or("openssl failed"));
            EXPECT_EQ(r.err, "");
            continue;
        }
        EXPECT_EQ(lines.size(), 1u) << r.out;
        EXPECT_EQ(r.err, Report(EIO));
    }
}

// vorcheck over the same changes: read again, the file as it is now is checked; changed again, it
// is there and cannot be read whole, so it FAILED open or read, and why.
TEST(ChangedFileTest, VorcheckChecksAFileChangedOnceAndFailsOneThatKeepsChanging) {
    for (const Road& road : Roads()) {
        for (bool always : {false, true}) {
            SCOPED_TRACE(Trace(road, Change::CutAndRestored) + (always ? " always" : " once"));
            const ScopedEnvironment engine("VORSUM_ENGINE", road.engine);
            const ScopedThreads threads(road.threads);
            TempDir dir;
            dir.Write("a.txt", "abc");
            const std::string original = PseudoRandom(road.size, 7);
            const auto path = dir.Write("m.bin", original);
            ClearFaults();
            TempDir saved;
            const std::string listing = saved.Write("saved.lst", RunInProcess({}, dir.Path()).out).string();
            InProcessResult r;
            {
                Changer changer(path.string(), original, Change::CutAndRestored, always);
                r = RunInProcess({listing}, dir.Path(), -1, RunVorcheck);
            }
            ClearFaults();
            if (always) {
                EXPECT_EQ(r.out, "a.txt: OK\nm.bin: FAILED open or read\n");
                EXPECT_EQ(r.err, std::string("vorcheck: m.bin: ") + std::strerror(EIO) +
                                     "\nvorcheck: 1 FAILED, 0 MISSING, 0 NEW, 1 OK\n");
                EXPECT_EQ(r.status, 1);
            } else {
                EXPECT_EQ(r.out, "a.txt: OK\nm.bin: OK\n");
                EXPECT_EQ(r.err, "");
                EXPECT_EQ(r.status, 0);
            }
            EXPECT_EQ(r.leaked, 0);
        }
    }
}

}  // namespace
