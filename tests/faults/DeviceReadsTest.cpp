// On a device that seeks, the files whose bytes are not in the cache are read one at a time (N
// with VORSUM_READERS=N), each from its first read to its last before the next begins, in the
// order they lie on the device; what is cached waits for nothing. The listing is the same whatever
// the device, the readers and the threads. The device is the seam's (SetFakeDevice); the reads
// are seen where the POSIX layer issues them (a pread of a window each).
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Faults.h"
#include "InProcessRun.h"
#include "support/Names.h"
#include "support/PseudoRandom.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

namespace {

// The files' inodes in the order their bytes were read, one entry per read.
class ReadLog {
public:
    void Start() {
        ActBeforeFileRead([this](int fd) {
            struct stat status {};
            if (fstat(fd, &status) != 0) return;
            const std::lock_guard<std::mutex> hold(lock);
            reads.push_back(status.st_ino);
        });
    }
    std::vector<ino_t> Reads() {
        const std::lock_guard<std::mutex> hold(lock);
        return reads;
    }

private:
    std::mutex lock;
    std::vector<ino_t> reads;
};

// The most files between their first read and their last at any one read.
int MostAtOnce(const std::vector<ino_t>& reads) {
    std::map<ino_t, std::size_t> first;
    std::map<ino_t, std::size_t> last;
    for (std::size_t i = 0; i < reads.size(); ++i) {
        first.emplace(reads[i], i);
        last[reads[i]] = i;
    }
    int most = 0;
    for (std::size_t i = 0; i < reads.size(); ++i) {
        int open = 0;
        for (const auto& [inode, at] : first) open += at <= i && i <= last[inode] ? 1 : 0;
        most = std::max(most, open);
    }
    return most;
}

class DeviceReadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Above the layer's read limit, so that no batch reads them ahead: each is read a window
        // (one pread) at a time, from 100 KiB to 1.45 MiB.
        for (int i = 0; i < kFiles; ++i) {
            const std::string name = Numbered("f", i);
            dir.Write(name, PseudoRandom(100'000 + static_cast<std::size_t>(i) * 150'000, static_cast<std::uint32_t>(i) + 1));
        }
        ClearFaults();
        const ScopedThreads one("1");
        whole = RunInProcess({}, dir.Path());
        ASSERT_EQ(whole.status, 0) << whole.err;
        ASSERT_EQ(NamesOf(whole.out).size(), static_cast<std::size_t>(kFiles));
    }
    void TearDown() override { ClearFaults(); }

    static constexpr int kFiles = 10;
    TempDir dir;
    InProcessResult whole;
};

TEST_F(DeviceReadsTest, FilesNotCachedAreReadAsManyAtATimeAsTheReadersAskedFor) {
    for (const char* readers : {"1", "2"}) {
        for (const char* threads : {"1", "2", "8"}) {
            SCOPED_TRACE(std::string("VORSUM_READERS=") + readers + " VORSUM_THREADS=" + threads);
            ClearFaults();
            SetFakeDevice(SeekHint::Seeks, false);
            ReadLog log;
            log.Start();
            const ScopedEnvironment asked("VORSUM_READERS", readers);
            const ScopedThreads workers(threads);
            const InProcessResult r = RunInProcess({}, dir.Path());
            const std::vector<ino_t> reads = log.Reads();
            ClearFaults();
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, whole.out);
            EXPECT_EQ(r.err, "");
            ASSERT_FALSE(reads.empty());
            EXPECT_LE(MostAtOnce(reads), readers[0] - '0');
        }
    }
}

TEST_F(DeviceReadsTest, WithNoBoundOrEverythingCachedNothingIsHeldBack) {
    // Column: what the system says, whether the files are cached, readers asked for; the cache is
    // looked at only where there is a bound.
    struct Case {
        SeekHint seek;
        bool cached;
        const char* readers;
        bool looked;
    };
    for (const Case& c : {Case{SeekHint::NoSeek, false, "", false}, Case{SeekHint::Seeks, true, "1", true},
                          Case{SeekHint::Unknown, true, "", true}}) {
        SCOPED_TRACE(std::string("VORSUM_READERS=") + c.readers + " cached " + (c.cached ? "yes" : "no"));
        ClearFaults();
        SetFakeDevice(c.seek, c.cached);
        const ScopedEnvironment asked("VORSUM_READERS", c.readers);
        const ScopedThreads workers("8");
        const InProcessResult r = RunInProcess({}, dir.Path());
        const long looks = CacheLooksSeen();
        ClearFaults();
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, whole.out);
        EXPECT_EQ(looks > 0, c.looked) << looks;
    }
}

TEST(DeviceReadsOrderTest, FilesWaitingTheirTurnAreReadInTheOrderTheyLieNotByName) {
    // Written last to first, so that their inodes run against their names; six, so that every
    // engine's lanes take them all at once. One thread, one reader: the first is read as it comes,
    // then the rest onward from it on the device and round again (with inodes given out in turn,
    // lowest first: f5 ... f1).
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "the one-message engine reads one file at a time, in walk order";
    TempDir dir;
    constexpr int kFiles = 6;
    std::vector<ino_t> inodes(kFiles);
    for (int i = kFiles - 1; i >= 0; --i) {
        const std::string name = Numbered("f", i);
        dir.Write(name, PseudoRandom(100'000 + static_cast<std::size_t>(i) * 150'000, static_cast<std::uint32_t>(i) + 1));
        struct stat status {};
        ASSERT_EQ(stat((dir.Path() / name).c_str(), &status), 0);
        inodes[static_cast<std::size_t>(i)] = status.st_ino;
    }
    ClearFaults();
    SetFakeDevice(SeekHint::Seeks, false);
    ReadLog log;
    log.Start();
    const ScopedEnvironment asked("VORSUM_READERS", "1");
    const ScopedThreads one("1");
    const InProcessResult r = RunInProcess({}, dir.Path());
    const std::vector<ino_t> reads = log.Reads();
    ClearFaults();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(NamesOf(r.out).size(), static_cast<std::size_t>(kFiles));
    std::vector<ino_t> order;
    for (ino_t inode : reads) {
        if (order.empty() || order.back() != inode) order.push_back(inode);
    }
    std::vector<ino_t> expected(inodes.begin() + 1, inodes.end());
    std::sort(expected.begin(), expected.end(), [&](ino_t a, ino_t b) {
        return static_cast<std::uint64_t>(a) - inodes[0] < static_cast<std::uint64_t>(b) - inodes[0];
    });
    expected.insert(expected.begin(), inodes[0]);
    EXPECT_EQ(order, expected);
}

}  // namespace
