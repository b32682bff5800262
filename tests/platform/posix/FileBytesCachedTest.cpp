// Whether a file's bytes are in the page cache, asked through its handle: bytes just written are,
// bytes dropped after being written back are not, a range past the end is not, nothing at all is;
// the same where a filter refuses cachestat (the layer asks mincore, never cachestat, which
// valgrind does not know). Cold files need a disk's file system: on tmpfs those cases are skipped.
#include "platform/DeviceHint.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/win32.h"
#include "support/PageCache.h"
#include "support/PseudoRandom.h"
#include "support/RingRefusal.h"
#include "support/TempDir.h"

namespace {

constexpr std::uint64_t kPage = 4096;
constexpr long kCachestat = 451;  // x86-64 and i386 alike

HANDLE Open(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// A filter that fails cachestat with error, as an older kernel or a container's filter does. It
// binds the calling process for good: install it only in a child.
bool RefuseCachestat(int error) { return RefuseSystemCall(kCachestat, error); }

// A file of five and a half pages in a fresh directory, written and so in the cache.
class FileBytesCachedTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        path = dir.Write("f", PseudoRandom(kSize, 7)).string();
        droppable = WhyNotDroppable(dir.Path().string());
    }
    // The cases, run here or (refused: an errno) in a child whose cachestat is refused that way;
    // each check's outcome as one letter, 't' or 'f', in order.
    std::string Run(const std::function<std::string()>& checks) {
        const int refused = GetParam();
        if (refused == 0) return checks();
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) return "no pipe";
        const pid_t child = fork();
        if (child == 0) {
            close(pipeEnds[0]);
            const std::string outcome = RefuseCachestat(refused) ? checks() : "no filter";
            const ssize_t wrote = write(pipeEnds[1], outcome.data(), outcome.size());
            _exit(wrote == static_cast<ssize_t>(outcome.size()) ? 0 : 1);
        }
        close(pipeEnds[1]);
        std::string outcome;
        char buffer[64];
        ssize_t got;
        while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0) outcome.append(buffer, static_cast<std::size_t>(got));
        close(pipeEnds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        return outcome;
    }
    // 't' or 'f' for each of ranges of the file, through one handle.
    std::string Ask(std::initializer_list<std::pair<std::uint64_t, std::uint64_t>> ranges) {
        HANDLE file = Open(path);
        if (file == INVALID_HANDLE_VALUE) return "cannot open";
        std::string outcome;
        for (const auto& [offset, length] : ranges) outcome += FileBytesCached(file, offset, length) ? 't' : 'f';
        CloseHandle(file);
        return outcome;
    }

    static constexpr std::uint64_t kSize = 5 * kPage + kPage / 2;
    TempDir dir;
    std::string path;
    std::string droppable;
};

TEST_P(FileBytesCachedTest, BytesJustWrittenAreCachedAndBytesPastTheEndAreNot) {
    // Columns: the whole file; its last byte; its last page to that page's end (the file's bytes
    // end inside it); one byte past that page; a range wholly past the end; nothing at all, in
    // and past the file.
    EXPECT_EQ(Run([&] {
                  return Ask({{0, kSize},
                              {kSize - 1, 1},
                              {5 * kPage, kPage},
                              {5 * kPage, kPage + 1},
                              {8 * kPage, kPage},
                              {0, 0},
                              {100 * kPage, 0}});
              }),
              "tttfftt");
}

TEST_P(FileBytesCachedTest, BytesDroppedAfterTheyWereWrittenBackAreNotCachedTillRead) {
    if (!droppable.empty()) GTEST_SKIP() << droppable;
    ASSERT_TRUE(DropFromCache(path));
    // The second page alone read back in; columns: the whole file, that page, a byte of it, the
    // pages either side, and a range over that page and one byte of the next.
    ASSERT_TRUE(Touch(path, kPage, kPage));
    EXPECT_EQ(Run([&] { return Ask({{0, kSize}, {kPage, kPage}, {kPage + 10, 1}, {0, kPage}, {2 * kPage, 1},
                                    {kPage, kPage + 1}}); }),
              "fttfff");
    ASSERT_TRUE(DropFromCache(path));
    EXPECT_EQ(Run([&] { return Ask({{0, kSize}, {0, 1}, {kSize - 1, 1}, {0, 0}}); }), "ffft");
}

TEST_P(FileBytesCachedTest, WhatIsNoOpenFileOrNoFilesRangeIsNeverCached) {
    const std::string outcome = Run([&] {
        std::string letters;
        letters += FileBytesCached(INVALID_HANDLE_VALUE, 0, 1) ? 't' : 'f';
        letters += FileBytesCached(nullptr, 0, 1) ? 't' : 'f';
        // Ranges no file can hold: past off_t's end, or wrapping around; then the file itself,
        // errno left as it was.
        HANDLE file = Open(path);
        if (file == INVALID_HANDLE_VALUE) return std::string("cannot open");
        letters += FileBytesCached(file, UINT64_MAX - 10, 100) ? 't' : 'f';
        letters += FileBytesCached(file, std::uint64_t{1} << 63, 1) ? 't' : 'f';
        errno = 4321;
        letters += FileBytesCached(file, 0, kSize) ? 't' : 'f';
        letters += errno == 4321 ? 't' : 'f';
        CloseHandle(file);
        return letters;
    });
    EXPECT_EQ(outcome, "fffftt");
}

// 0: the kernel as it is; else cachestat refused with that errno, which changes nothing.
INSTANTIATE_TEST_SUITE_P(Ways, FileBytesCachedTest, ::testing::Values(0, ENOSYS, EPERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 0 ? std::string("Cachestat")
                                                    : info.param == ENOSYS ? std::string("MincoreWithoutCachestat")
                                                                           : std::string("MincoreWhereFiltered");
                         });

}  // namespace
