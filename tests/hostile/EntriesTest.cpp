// Directory entries that are not plain files: nothing hangs, nothing crashes, each is listed,
// reported or left out, and the run changes nothing on disk.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "HostileTest.h"

namespace {

namespace fs = std::filesystem;

using EntriesTest = HostileTest;

void MakeSocket(const fs::path& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    close(fd);  // the socket file stays, with no one listening
}

TEST_F(EntriesTest, SpecialEntriesAreListedReportedOrLeftOut) {
    dir.Write("plain", "abc");
    ASSERT_EQ(mkfifo((dir.Path() / "fifo").c_str(), 0600), 0);  // no writer: a blocking open would hang
    MakeSocket(dir.Path() / "socket");
    fs::create_symlink("/dev/null", dir.Path() / "device");
    fs::create_symlink("nowhere", dir.Path() / "dangling");
    fs::create_symlink("plain", dir.Path() / "filelink");
    fs::create_directory(dir.Path() / "sub");
    dir.Write("sub/inside", "never walked");
    fs::create_directory_symlink("sub", dir.Path() / "dirlink");
    const auto before = Snapshot(dir.Path());

    ToolResult r = Run({}, dir.Path());
    EXPECT_EQ(r.status, 0);
    // FIFO, socket and device are never opened and cannot be mapped: one report each. The
    // dangling link cannot be opened: left out silently. Directories, linked or not, are skipped.
    EXPECT_EQ(r.err, Report(ENODEV) + Report(ENODEV) + Report(ENODEV));
    const auto files = ParseListing(r.out);
    ASSERT_EQ(files.size(), 2u) << r.out;
    EXPECT_EQ(files[0].name, "filelink");
    EXPECT_EQ(files[1].name, "plain");
    for (const auto& f : files) {
        EXPECT_EQ(f.size, 3u);  // a link is listed with its target's data
        EXPECT_EQ(f.digest, kDigestOfAbc);
    }
    EXPECT_EQ(Snapshot(dir.Path()), before) << "the run changed something on disk";
}

TEST_F(EntriesTest, ACharacterDeviceNamedByThePatternIsNeverRead) {
    // An endless device: a read would never end, a mapping is refused.
    ToolResult r = Run({"/dev/zero"}, dir.Path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, Report(ENODEV));
}

}  // namespace
