// What the layer says of a directory's device: its st_dev; a file system in memory seeks not; a
// block device rotates or not as its queue's flag in sysfs says, a partition as its disk's; the
// flag read once per device; anything else, and anything garbled, Unknown. Fake sysfs trees stand
// in for the kernel's through this binary's SysfsRoot, which replaces the tool's "/sys".
#include "platform/DeviceHint.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <list>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/posix/DeviceSysfs.h"
#include "platform/posix/SysfsRoot.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// The tree this binary's layer reads; the system's unless a test says otherwise.
const char* sysfsRoot = "/sys";

struct RootScope {
    explicit RootScope(const char* root) { sysfsRoot = root; }
    ~RootScope() { sysfsRoot = "/sys"; }
};

// A root of its own for each fake tree, kept to the end: the layer remembers answers by root.
const char* Kept(const fs::path& path) {
    static std::list<std::string> roots;
    return roots.emplace_back(path.string()).c_str();
}

void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    ASSERT_TRUE(out.good()) << path;
}

// How a fake sysfs lays out one block device: a whole disk, or a partition in its disk's
// directory; the flag in the device's own queue and in its disk's (nullopt: no such file).
struct Layout {
    bool partition = false;
    std::optional<std::string> ownFlag;
    std::optional<std::string> diskFlag;
    bool listed = true;  // whether dev/block names the device at all
};

// Lays out major:minor under root as the kernel does: dev/block/MAJ:MIN a link into devices/.
void MakeTree(const fs::path& root, unsigned major, unsigned minor, const Layout& layout) {
    const fs::path disk = root / "devices" / "virtual" / "block" / "sdz";
    const fs::path device = layout.partition ? disk / "sdz1" : disk;
    fs::create_directories(device);
    if (layout.ownFlag) WriteText(device / "queue" / "rotational", *layout.ownFlag);
    if (layout.partition && layout.diskFlag) WriteText(disk / "queue" / "rotational", *layout.diskFlag);
    if (!layout.listed) return;
    fs::create_directories(root / "dev" / "block");
    const fs::path link = root / "dev" / "block" / (std::to_string(major) + ":" + std::to_string(minor));
    fs::create_directory_symlink(fs::relative(device, link.parent_path()), link);
}

const char* NameOf(SeekHint hint) {
    switch (hint) {
        case SeekHint::Unknown: return "Unknown";
        case SeekHint::Seeks: return "Seeks";
        case SeekHint::NoSeek: return "NoSeek";
    }
    return "?";
}

TEST(DeviceHintTest, SysfsTellsByTheDevicesQueueOrItsDisksAndNothingElse) {
    const struct {
        const char* what;
        Layout layout;
        SeekHint expected;
    } cases[] = {
        {"a disk that rotates", {false, "1\n", {}}, SeekHint::Seeks},
        {"a disk that does not", {false, "0\n", {}}, SeekHint::NoSeek},
        {"a flag without its newline", {false, "1", {}}, SeekHint::Seeks},
        {"a partition of a disk that rotates", {true, {}, "1\n"}, SeekHint::Seeks},
        {"a partition of flash", {true, {}, "0\n"}, SeekHint::NoSeek},
        {"a device with a queue of its own, in another's directory", {true, "0\n", "1\n"}, SeekHint::NoSeek},
        {"a garbled flag of its own, over its disk's", {true, "x\n", "1\n"}, SeekHint::Unknown},
        {"a partition whose disk has no flag", {true, {}, {}}, SeekHint::Unknown},
        {"a disk with no flag", {false, {}, {}}, SeekHint::Unknown},
        {"a device sysfs does not list", {false, "1\n", {}, false}, SeekHint::Unknown},
        {"an empty flag", {false, "", {}}, SeekHint::Unknown},
        {"a flag of 2", {false, "2\n", {}}, SeekHint::Unknown},
        {"a flag of 10", {false, "10\n", {}}, SeekHint::Unknown},
        {"a flag with a blank", {false, "1 \n", {}}, SeekHint::Unknown},
        {"a flag and a blank line", {false, "0\n\n", {}}, SeekHint::Unknown},
        {"a word", {false, "yes\n", {}}, SeekHint::Unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root;
        MakeTree(root.Path(), 8, 17, c.layout);
        EXPECT_STREQ(NameOf(SysfsSeekHint(root.Path().c_str(), 8, 17)), NameOf(c.expected));
    }
}

TEST(DeviceHintTest, AFlagThatCannotBeReadTellsNothing) {
    TempDir root;
    MakeTree(root.Path(), 8, 0, Layout{});
    // A directory where the flag should be: it opens, and does not read.
    fs::create_directories(root.Path() / "devices" / "virtual" / "block" / "sdz" / "queue" / "rotational");
    EXPECT_STREQ(NameOf(SysfsSeekHint(root.Path().c_str(), 8, 0)), "Unknown");
    EXPECT_STREQ(NameOf(SysfsSeekHint("/nonexistent-sysfs", 8, 0)), "Unknown");
    EXPECT_STREQ(NameOf(SysfsSeekHint(nullptr, 8, 0)), "Unknown");
}

// The temporary directory's device, when it is a block device (st_dev's major is not 0).
std::optional<dev_t> TempBlockDevice(const TempDir& dir) {
    struct stat status;
    if (stat(dir.Path().c_str(), &status) != 0 || major(status.st_dev) == 0) return std::nullopt;
    struct statfs system;
    if (statfs(dir.Path().c_str(), &system) != 0 || static_cast<std::uint32_t>(system.f_type) == 0x01021994u) {
        return std::nullopt;
    }
    return status.st_dev;
}

TEST(DeviceHintTest, ADirectoryOnABlockDeviceIsWhatItsSysfsSaysReadOncePerTree) {
    TempDir dir;
    const std::optional<dev_t> device = TempBlockDevice(dir);
    if (!device) GTEST_SKIP() << dir.Path() << " lies on no block device";
    TempDir trees;
    const fs::path rotating = trees.Path() / "rotating";
    const fs::path partitioned = trees.Path() / "partitioned";
    MakeTree(rotating, major(*device), minor(*device), Layout{false, "1\n", {}});
    MakeTree(partitioned, major(*device), minor(*device), Layout{true, {}, "0\n"});
    const char* rotatingRoot = Kept(rotating);
    const char* partitionedRoot = Kept(partitioned);
    {
        RootScope scope(rotatingRoot);
        const DeviceHint hint = GetDirectoryDeviceHint(dir.Path().c_str());
        EXPECT_EQ(hint.device, static_cast<std::uint64_t>(*device));
        EXPECT_STREQ(NameOf(hint.seek), "Seeks");
        // Read once: what the tree says later is not read again this run.
        WriteText(rotating / "devices" / "virtual" / "block" / "sdz" / "queue" / "rotational", "0\n");
        EXPECT_STREQ(NameOf(GetDirectoryDeviceHint(dir.Path().c_str()).seek), "Seeks");
    }
    {
        RootScope scope(partitionedRoot);
        EXPECT_STREQ(NameOf(GetDirectoryDeviceHint(dir.Path().c_str()).seek), "NoSeek");
    }
}

TEST(DeviceHintTest, EveryDirectoryOfOneDeviceHasItsNumberAndTheSystemsFlag) {
    TempDir dir;
    fs::create_directories(dir.Path() / "a" / "b");
    struct stat status;
    ASSERT_EQ(stat(dir.Path().c_str(), &status), 0);
    const DeviceHint top = GetDirectoryDeviceHint(dir.Path().c_str());
    const DeviceHint below = GetDirectoryDeviceHint((dir.Path() / "a" / "b").c_str());
    EXPECT_EQ(top.device, static_cast<std::uint64_t>(status.st_dev));
    EXPECT_EQ(below.device, top.device);
    EXPECT_EQ(below.seek, top.seek);
    const std::optional<dev_t> device = TempBlockDevice(dir);
    if (!device) return;
    // The kernel's own flag, read here by hand; a device without one says nothing.
    std::string expected = "Unknown";
    for (const char* at : {"/queue/rotational", "/../queue/rotational"}) {
        std::ifstream flag("/sys/dev/block/" + std::to_string(major(*device)) + ":" + std::to_string(minor(*device)) + at);
        std::string text;
        if (!flag || !std::getline(flag, text)) continue;
        expected = text == "1" ? "Seeks" : text == "0" ? "NoSeek" : "Unknown";
        break;
    }
    EXPECT_STREQ(NameOf(top.seek), expected.c_str());
}

TEST(DeviceHintTest, AFileSystemInMemorySeeksNot) {
    struct statfs system;
    if (statfs("/dev/shm", &system) != 0 || static_cast<std::uint32_t>(system.f_type) != 0x01021994u) {
        GTEST_SKIP() << "/dev/shm is no tmpfs here";
    }
    struct stat status;
    ASSERT_EQ(stat("/dev/shm", &status), 0);
    const DeviceHint hint = GetDirectoryDeviceHint("/dev/shm");
    EXPECT_EQ(hint.device, static_cast<std::uint64_t>(status.st_dev));
    EXPECT_STREQ(NameOf(hint.seek), "NoSeek");
    // A tree whose flag would say otherwise is never asked: the type says it all.
    TempDir tree;
    MakeTree(tree.Path(), major(status.st_dev), minor(status.st_dev), Layout{false, "1\n", {}});
    RootScope scope(Kept(tree.Path()));
    EXPECT_STREQ(NameOf(GetDirectoryDeviceHint("/dev/shm").seek), "NoSeek");
}

TEST(DeviceHintTest, TheCurrentDirectoryByEitherNameAndAPathThatIsNotThere) {
    struct stat status;
    ASSERT_EQ(stat(".", &status), 0);
    for (const char* current : {".", ""}) {
        SCOPED_TRACE(std::string("\"") + current + "\"");
        const DeviceHint hint = GetDirectoryDeviceHint(current);
        EXPECT_EQ(hint.device, static_cast<std::uint64_t>(status.st_dev));
        EXPECT_EQ(hint.seek, GetDirectoryDeviceHint(".").seek);
    }
    TempDir dir;
    errno = 1234;
    for (const std::string& gone : {(dir.Path() / "gone").string(), std::string("/nonexistent/x/y")}) {
        SCOPED_TRACE(gone);
        const DeviceHint hint = GetDirectoryDeviceHint(gone.c_str());
        EXPECT_EQ(hint.device, 0u);
        EXPECT_STREQ(NameOf(hint.seek), "Unknown");
    }
    EXPECT_EQ(errno, 1234);
}

TEST(DeviceHintTest, ThreadsAskingAtOnceAllGetTheOneAnswer) {
    TempDir dir;
    const DeviceHint expected = GetDirectoryDeviceHint(dir.Path().c_str());
    std::vector<DeviceHint> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < seen.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                GetDirectoryDeviceHint("/dev/shm");
                seen[t] = GetDirectoryDeviceHint(dir.Path().c_str());
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (const DeviceHint& hint : seen) {
        EXPECT_EQ(hint.device, expected.device);
        EXPECT_EQ(hint.seek, expected.seek);
    }
}

}  // namespace

// This binary's sysfs: the tests' tree of the moment.
const char* SysfsRoot() { return sysfsRoot; }
