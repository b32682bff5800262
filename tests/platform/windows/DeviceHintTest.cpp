// What the Windows half says of a directory's device and of a file's cached bytes: every directory
// of one volume has that volume's number, by either separator; what names no volume is
// device 0, Unknown; and no file's bytes are ever taken as cached, for Windows cannot tell.
#include "platform/DeviceHint.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/win32.h"
#include "support/TempDir.h"

namespace {

TEST(DeviceHintTest, EveryDirectoryOfOneVolumeHasItsNumberByEitherSeparator) {
    TempDir dir;
    const std::string path = dir.Path().string();
    ASSERT_GE(path.size(), 3u);
    ASSERT_EQ(path[1], ':');
    char root[] = "X:\\";
    root[0] = path[0];
    const std::uint64_t volume = GetDirectoryDeviceHint(root).device;
    EXPECT_NE(volume, 0u);
    std::string forward = path;
    for (char& c : forward) {
        if (c == '\\') c = '/';
    }
    for (const std::string& directory : {path, forward, std::string(root)}) {
        SCOPED_TRACE(directory);
        const DeviceHint hint = GetDirectoryDeviceHint(directory.c_str());
        EXPECT_EQ(hint.device, volume);
        EXPECT_EQ(hint.seek, GetDirectoryDeviceHint(root).seek);
    }
}

TEST(DeviceHintTest, TheCurrentDirectoryByEitherNameAndAShareThatIsNotThere) {
    const DeviceHint current = GetDirectoryDeviceHint(".");
    const DeviceHint empty = GetDirectoryDeviceHint("");
    EXPECT_EQ(empty.device, current.device);
    EXPECT_EQ(empty.seek, current.seek);
    SetLastError(1234);
    const DeviceHint share = GetDirectoryDeviceHint("\\\\no-such-server.invalid\\share");
    EXPECT_EQ(share.device, 0u);
    EXPECT_EQ(share.seek, SeekHint::Unknown);
    EXPECT_EQ(GetLastError(), 1234u);
}

TEST(DeviceHintTest, NoFilesBytesAreTakenAsCachedButNoneAtAll) {
    TempDir dir;
    const std::string path = dir.Write("f", std::string(10000, 'x')).string();
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(FileBytesCached(file, 0, 10000));
    EXPECT_FALSE(FileBytesCached(file, 0, 1));
    EXPECT_TRUE(FileBytesCached(file, 0, 0));
    EXPECT_TRUE(CloseHandle(file));
}

}  // namespace
