// Opening and mapping one whole file, and what is reported when that fails.
#include "fileaccess/MappedFile.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "support/OpenDescriptors.h"
#include "support/ReadOverride.h"
#endif

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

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
    return std::string(reinterpret_cast<const char*>(file.View()), static_cast<std::size_t>(file.Size()));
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
// What check returns when run in a child process without the capabilities that let root read any
// file; the child's own account of any failure otherwise.
std::string WithoutReadOverride(const std::function<std::string()>& check) {
    int channel[2];
    if (pipe(channel) != 0) return std::string("pipe: ") + std::strerror(errno);
    const pid_t pid = fork();
    if (pid == 0) {
        close(channel[0]);
        const std::string text = DropReadOverride()
                                     ? check()
                                     : std::string("cannot drop the read override: ") + std::strerror(errno);
        (void)!write(channel[1], text.data(), text.size());
        _exit(0);
    }
    close(channel[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    close(channel[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return text;
}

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

#if !defined(_WIN32)
TEST(MappedFileTest, FileOverFourGibibytesIsMappedWhole) {
    TempDir dir;
    fs::path big = dir.Path() / "big";
    const std::uint64_t size = (std::uint64_t{1} << 32) + 5;
    {
        int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        // Sparse: only the last byte is written.
        bool made = ::pwrite(fd, "Z", 1, static_cast<off_t>(size - 1)) == 1;
        ::close(fd);
        if (!made) GTEST_SKIP() << "the temporary file system cannot hold a sparse 4 GiB file";
    }
    MappedFile file;
    std::string err;
    ASSERT_TRUE(OpenCapturing(file, big.string(), err)) << err;
    EXPECT_EQ(file.Size(), size);
    ASSERT_NE(file.View(), nullptr);
    EXPECT_EQ(file.View()[0], 0);
    EXPECT_EQ(file.View()[size - 1], 'Z');
    EXPECT_TRUE(file.Close());
}
#else
// A 32-bit process has no room for a view of 2 GiB, and past 4 GiB the size does not fit the
// word the view is asked for: reported once, nothing mapped.
TEST(MappedFileTest, FilesOfTwoGibibytesOrMoreAreReportedAndNotMapped) {
    // Columns: size of a sparse file, Wine's text for the failure.
    const struct {
        std::uintmax_t size;
        const char* systemText;
    } cases[] = {
        {std::uintmax_t{1} << 31, "Not enough memory."},        // ERROR_NOT_ENOUGH_MEMORY
        {(std::uintmax_t{1} << 32) + 5, "Invalid parameter."},  // ERROR_INVALID_PARAMETER
    };
    for (const auto& c : cases) {
        TempDir dir;
        const fs::path big = dir.Write("big", "");
        std::error_code ec;
        fs::resize_file(big, c.size, ec);
        if (ec) GTEST_SKIP() << "the temporary file system cannot hold a sparse file of " << c.size;
        MappedFile file;
        std::string err;
        EXPECT_FALSE(OpenCapturing(file, big.string(), err)) << c.size;
        EXPECT_EQ(err, WineReport(c.systemText)) << c.size;
        EXPECT_EQ(file.View(), nullptr) << c.size;
        EXPECT_TRUE(file.Close()) << c.size;
    }
}
#endif

}  // namespace
