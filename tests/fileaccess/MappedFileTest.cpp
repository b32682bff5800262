// Opening and mapping one file, in one view or views in turn, and what is reported when that fails.
#include "fileaccess/MappedFile.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/OpenDescriptors.h"
#include "support/WithoutReadOverride.h"
#endif

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/PseudoRandom.h"
#include "support/Report.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

#if defined(_WIN32)
// The report as read back from the captured stream: Wine's system text and its CR LF, then the
// runtime's text for errno 0 ("Success" in Wine's msvcrt).
std::string WineReport(const std::string& systemText) { return ReportOf(systemText + "\r\n", "Success"); }
#endif

std::string ViewText(const MappedFile& file) {
    if (!file.View()) return {};
    return std::string(reinterpret_cast<const char*>(file.View()), file.ViewSize());
}

// Open with standard error captured; errno is cleared first, as at the start of a run.
bool OpenCapturing(MappedFile& file, const std::string& name, std::string& err) {
    testing::internal::CaptureStderr();
    errno = 0;
    bool opened = file.Open(name.c_str());
    err = testing::internal::GetCapturedStderr();
    return opened;
}

// Whether the files a test opened are all let go again.
#if !defined(_WIN32)
// POSIX: the process holds as many descriptors as when the probe was made.
class Holds {
public:
    explicit Holds(const std::vector<fs::path>&) : before(OpenDescriptors()) {}
    bool Released() const { return OpenDescriptors() == before; }

private:
    std::size_t before;
};
#else
// Windows: each file opens with no sharing, which any handle still open to it refuses.
class Holds {
public:
    explicit Holds(std::vector<fs::path> files) : files(std::move(files)) {}
    bool Released() const {
        for (const auto& f : files) {
            HANDLE h = CreateFileA(f.string().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
            if (h == INVALID_HANDLE_VALUE) return false;
            CloseHandle(h);
        }
        return true;
    }

private:
    std::vector<fs::path> files;
};
#endif

TEST(MappedFileTest, SmallFileIsMappedWhole) {
    TempDir dir;
    const char raw[] = "The quick brown fox\0jumps\n\xff\x80";
    const std::string content(raw, sizeof raw - 1);
    dir.Write("small.bin", content);
    MappedFile file;
    std::string err;
    ASSERT_TRUE(OpenCapturing(file, (dir.Path() / "small.bin").string(), err));
    EXPECT_EQ(err, "");
    ASSERT_NE(file.View(), nullptr);
    EXPECT_EQ(file.Size(), content.size());
    EXPECT_EQ(ViewText(file), content);
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(file.View(), nullptr);
}

TEST(MappedFileTest, MissingFileFailsSilentlyAndCreatesNothing) {
    TempDir dir;
    fs::path missing = dir.Path() / "missing.txt";
    MappedFile file;
    std::string err;
    EXPECT_FALSE(OpenCapturing(file, missing.string(), err));
    EXPECT_EQ(err, "");
    EXPECT_EQ(file.View(), nullptr);
    EXPECT_FALSE(fs::exists(fs::symlink_status(missing)));
    EXPECT_TRUE(fs::is_empty(dir.Path()));
    EXPECT_TRUE(file.Close());
}

// A path the open call refuses names a file that may well be there: reported, never silent, so
// the walk's caller can own up to it. A 300-character name passes both NAME_MAX and MAX_PATH.
TEST(MappedFileTest, PathTooLongToOpenIsReported) {
    TempDir dir;
    MappedFile file;
    std::string err;
    EXPECT_FALSE(OpenCapturing(file, (dir.Path() / std::string(300, 'n')).string(), err));
#if !defined(_WIN32)
    EXPECT_EQ(err, Report(ENAMETOOLONG));
#else
    EXPECT_EQ(err, WineReport("File name is too long."));  // ERROR_FILENAME_EXCED_RANGE
#endif
    EXPECT_FALSE(file.ShortOfResources());
    EXPECT_EQ(file.View(), nullptr);
    EXPECT_TRUE(file.Close());
}

TEST(MappedFileTest, EmptyFileIsReportedOnceAndNotMapped) {
    TempDir dir;
    dir.Write("empty", "");
    MappedFile file;
    std::string err;
    EXPECT_FALSE(OpenCapturing(file, (dir.Path() / "empty").string(), err));
#if !defined(_WIN32)
    EXPECT_EQ(err, Report(EINVAL));  // a mapping of size zero is refused
#else
    EXPECT_EQ(err, WineReport("File invalid."));  // ERROR_FILE_INVALID: Windows maps no empty file
#endif
    EXPECT_EQ(file.View(), nullptr);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(file.Close());  // releases the open file without a report
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// FIFOs and permission bits are POSIX matters; the Windows build's FIFO case runs under Wine as
// a whole program (tests/wine).
#if !defined(_WIN32)
TEST(MappedFileTest, FifoOpensWithoutHangingButIsNotMapped) {
    TempDir dir;
    fs::path fifo = dir.Path() / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    MappedFile file;
    std::string err;
    EXPECT_FALSE(OpenCapturing(file, fifo.string(), err));
    EXPECT_EQ(err, Report(ENODEV));
    EXPECT_EQ(file.View(), nullptr);
    EXPECT_TRUE(file.Close());
}

TEST(MappedFileTest, UnreadableFileFailsSilently) {
    TempDir dir;
    fs::path locked = dir.Write("locked", "secret");
    fs::permissions(locked, fs::perms::none);
    const std::string outcome = WithoutReadOverride([&] {
        MappedFile file;
        std::string err;
        const bool opened = OpenCapturing(file, locked.string(), err);
        const bool mapped = file.View() != nullptr;
        const bool closed = file.Close();
        return "opened " + std::to_string(opened) + ", mapped " + std::to_string(mapped) + ", closed " +
               std::to_string(closed) + ", report \"" + err + "\"";
    });
    EXPECT_EQ(outcome, "opened 0, mapped 0, closed 1, report \"\"");
}
#else
// Windows keeps a file from opening while another opener shares it with no one.
TEST(MappedFileTest, FileHeldWithoutSharingFailsSilently) {
    TempDir dir;
    fs::path held = dir.Write("held", "secret");
    HANDLE holder = CreateFileA(held.string().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    MappedFile file;
    std::string err;
    EXPECT_FALSE(OpenCapturing(file, held.string(), err));
    EXPECT_EQ(err, "");
    EXPECT_EQ(file.View(), nullptr);
    EXPECT_TRUE(file.Close());
    CloseHandle(holder);
}
#endif

TEST(MappedFileTest, CloseWithNothingOpenAndCloseTwice) {
    MappedFile never;
    EXPECT_TRUE(never.Close());
    EXPECT_TRUE(never.Close());

    TempDir dir;
    dir.Write("a", "alpha");
    MappedFile file;
    ASSERT_TRUE(file.Open((dir.Path() / "a").string().c_str()));
    EXPECT_TRUE(file.Close());
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(file.View(), nullptr);
}

TEST(MappedFileTest, OpeningAnotherFileReplacesTheFirst) {
    TempDir dir;
    dir.Write("first", "first file");
    dir.Write("second", "2nd");
    MappedFile file;
    ASSERT_TRUE(file.Open((dir.Path() / "first").string().c_str()));
    EXPECT_EQ(ViewText(file), "first file");
    ASSERT_TRUE(file.Open((dir.Path() / "second").string().c_str()));
    EXPECT_EQ(file.Size(), 3u);
    EXPECT_EQ(ViewText(file), "2nd");

    // A failed open after a good one leaves nothing mapped.
    std::string err;
    EXPECT_FALSE(OpenCapturing(file, (dir.Path() / "missing").string(), err));
    EXPECT_EQ(err, "");
    EXPECT_EQ(file.View(), nullptr);
    EXPECT_TRUE(file.Close());
}

TEST(MappedFileTest, AGoodFileOpensAfterAFailedMapping) {
    TempDir dir;
    dir.Write("empty", "");
    dir.Write("full", "content");
    MappedFile file;
    std::string err;
    EXPECT_FALSE(OpenCapturing(file, (dir.Path() / "empty").string(), err));
    ASSERT_TRUE(OpenCapturing(file, (dir.Path() / "full").string(), err));
    EXPECT_EQ(err, "");
    EXPECT_EQ(ViewText(file), "content");
}

TEST(MappedFileTest, CloseAndDestructorReleaseTheFile) {
    TempDir dir;
    const fs::path a = dir.Write("a", "alpha");
    const fs::path empty = dir.Write("empty", "");
    const Holds holds({a, empty});
    {
        MappedFile file;
        ASSERT_TRUE(file.Open(a.string().c_str()));
        EXPECT_FALSE(holds.Released());  // the probe sees an open file
        EXPECT_TRUE(file.Close());
        EXPECT_TRUE(holds.Released());

        std::string err;
        EXPECT_FALSE(OpenCapturing(file, empty.string(), err));
        EXPECT_TRUE(file.Close());
        EXPECT_TRUE(holds.Released());

        ASSERT_TRUE(file.Open(a.string().c_str()));
        ASSERT_TRUE(file.Open(a.string().c_str()));
    }
    EXPECT_TRUE(holds.Released());
}

// A file over 4 GiB: its size whole on every build, its bytes through as many views as the
// platform's span asks for (64 MiB on the 32-bit Windows build, one view elsewhere).
TEST(MappedFileTest, FileOverFourGibibytesIsMappedThroughItsViews) {
    TempDir dir;
    const fs::path big = dir.Write("big", "");
    const std::uint64_t size = (std::uint64_t{1} << 32) + 5;
    std::error_code ec;
    fs::resize_file(big, size - 1, ec);  // sparse: no disk space taken
    if (ec) GTEST_SKIP() << "the temporary file system cannot hold a sparse file of " << size;
    std::ofstream(big, std::ios::binary | std::ios::app) << 'Z';
    ASSERT_EQ(fs::file_size(big), size);

    MappedFile file;
    std::string err;
    ASSERT_TRUE(OpenCapturing(file, big.string(), err)) << err;
    EXPECT_EQ(file.Size(), size);
    ASSERT_NE(file.View(), nullptr);
    EXPECT_EQ(file.View()[0], 0);
    std::uint64_t mapped = file.ViewSize();
    while (file.HasNextView()) {
        ASSERT_TRUE(file.NextView()) << "after " << mapped << " bytes";
        mapped += file.ViewSize();
    }
    EXPECT_EQ(mapped, size);
    EXPECT_EQ(file.View()[file.ViewSize() - 1], 'Z');
    EXPECT_TRUE(file.Close());
}

// A file larger than the span is read through views in turn: each view the next bytes of the file,
// the last its rest, and no view after it. The span is a multiple of 64 KiB, Windows' allocation
// granularity.
TEST(MappedFileTest, ViewsInTurnCoverTheFileInOrder) {
    constexpr std::size_t kSpan = 128 * 1024;
    // Columns: file size, the sizes of its views in turn.
    const struct {
        std::size_t size;
        std::vector<std::size_t> views;
    } cases[] = {
        {kSpan - 1, {kSpan - 1}},
        {kSpan, {kSpan}},
        {kSpan + 1, {kSpan, 1}},
        {2 * kSpan + 63, {kSpan, kSpan, 63}},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const std::string bytes = PseudoRandom(c.size, static_cast<std::uint32_t>(c.size));
        const fs::path path = dir.Write("f", bytes);
        MappedFile file(kSpan);
        std::string err;
        ASSERT_TRUE(OpenCapturing(file, path.string(), err)) << err;
        EXPECT_EQ(file.Size(), c.size);
        std::string seen;
        std::vector<std::size_t> views;
        for (;;) {
            views.push_back(file.ViewSize());
            seen.append(reinterpret_cast<const char*>(file.View()), file.ViewSize());
            if (!file.HasNextView()) break;
            ASSERT_TRUE(file.NextView()) << c.size;
        }
        EXPECT_EQ(views, c.views) << c.size;
        EXPECT_TRUE(seen == bytes) << c.size;  // not printed: a quarter of a MiB
        testing::internal::CaptureStderr();
        EXPECT_FALSE(file.NextView()) << c.size;  // past the last: nothing, and nothing reported
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_TRUE(file.Close());
    }
}

}  // namespace
