// Directory entries that are not plain files: nothing hangs, nothing crashes, each is listed,
// reported or left out, and the run changes nothing on disk.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "HostileTest.h"
#include "support/OpensslDigests.h"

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

// Long runs of entries that end at once, without a read: a hundred directories in a row among
// files, then links that lead nowhere, FIFOs and files that cannot be read. On several workers
// each is filed in its place as on one thread: vorsum and vorcheck print the same bytes and end
// the same with one thread, two and eight.
TEST_F(EntriesTest, LongRunsOfEntriesThatEndAtOnceListAsOnOneThread) {
    std::vector<std::string> listed;
    std::vector<std::string> contents;
    const auto file = [&](const std::string& name, const std::string& bytes) {
        dir.Write(name, bytes);
        listed.push_back(name);
        contents.push_back(bytes);
    };
    for (int i = 0; i < 20; ++i) file(Numbered("a", 10 + i), Numbered("small ", i));
    for (int i = 0; i < 100; ++i) fs::create_directory(dir.Path() / Numbered("d", 100 + i));
    // Files of every kind of read between the runs: a block, a few, a window and more.
    for (int i = 0; i < 10; ++i) file(Numbered("f", 10 + i), std::string(i % 2 == 0 ? 100 + i : 70'000 * i, 'f'));
    for (int i = 0; i < 40; ++i) fs::create_symlink(Numbered("nowhere", i), dir.Path() / Numbered("l", 10 + i));
    for (int i = 0; i < 3; ++i) ASSERT_EQ(mkfifo((dir.Path() / Numbered("p", i)).c_str(), 0600), 0);
    for (int i = 0; i < 30; ++i) {
        dir.Write(Numbered("u", 10 + i), "unreadable");
        fs::permissions(dir.Path() / Numbered("u", 10 + i), fs::perms::none);
    }
    for (int i = 0; i < 50; ++i) fs::create_directory(dir.Path() / Numbered("w", 100 + i));
    for (int i = 0; i < 30; ++i) file(Numbered("z", 10 + i), Numbered("last ", i));
    std::string why;
    const std::vector<std::string> digests = OpensslDigests(contents, why);
    ASSERT_EQ(digests.size(), contents.size()) << why;

    const auto run = [&](const std::vector<std::string>& args, const std::string& program, const char* threads) {
        RunOptions options;
        options.program = program;
        options.dropReadOverride = true;  // the files of mode 000 stay unreadable to root
        options.env = {{"VORSUM_THREADS", threads}};
        return Run(args, dir.Path(), options);
    };
    const ToolResult alone = run({}, "", "1");
    // Worked out by hand: every file but those that cannot be read, and one report for each FIFO.
    EXPECT_EQ(alone.status, 0);
    EXPECT_EQ(alone.err, Report(ENODEV) + Report(ENODEV) + Report(ENODEV));
    const std::vector<ListingLine> lines = ParseListing(alone.out);
    ASSERT_EQ(lines.size(), listed.size()) << alone.out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].name, listed[i]);
        EXPECT_EQ(lines[i].size, contents[i].size()) << listed[i];
        EXPECT_EQ(lines[i].digest, digests[i]) << listed[i];
    }
    // vorcheck against that listing, where there is one beside the tool.
    TempDir saved;
    const std::string listing = saved.Write("saved.lst", alone.out).string();
    const bool check = !CheckerPath().empty();
    const ToolResult checked = check ? run({listing}, CheckerPath(), "1") : ToolResult{};
    if (check) {
        EXPECT_EQ(checked.status, 0) << checked.err;
    }

    for (const char* threads : {"2", "8"}) {
        SCOPED_TRACE(std::string("VORSUM_THREADS=") + threads);
        const ToolResult workers = run({}, "", threads);
        EXPECT_EQ(workers.out, alone.out);
        EXPECT_EQ(workers.err, alone.err);
        EXPECT_EQ(workers.status, alone.status);
        if (!check) continue;
        const ToolResult checkedByWorkers = run({listing}, CheckerPath(), threads);
        EXPECT_EQ(checkedByWorkers.out, checked.out);
        EXPECT_EQ(checkedByWorkers.err, checked.err);
        EXPECT_EQ(checkedByWorkers.status, checked.status);
    }
}

}  // namespace
