// GetDirectoryDeviceHint on POSIX: the device is the directory's st_dev; a file system in memory
// seeks not; a block device says whether it rotates (posix/DeviceSysfs.h); everything else (FUSE,
// NFS, overlay, btrfs subvolumes, whose st_dev has major 0) says nothing we can trust.
#include "platform/DeviceHint.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>

#include <cstdint>
#include <mutex>

#include "platform/ErrnoKeeper.h"
#include "platform/posix/DeviceSysfs.h"
#include "platform/posix/SysfsRoot.h"

namespace {

// f_type's magic numbers are 32 bits, whatever the width of the field.
constexpr std::uint32_t kTmpfsMagic = 0x01021994;
constexpr std::uint32_t kRamfsMagic = 0x858458f6;

// What sysfs said of the last few devices, so each is read once a run however many directories
// and threads ask. Keyed by the root too: the same device under another tree is another answer.
struct Remembered {
    dev_t device;
    const char* root;
    SeekHint seek;
};
constexpr int kRemembered = 8;
std::mutex rememberedLock;
Remembered remembered[kRemembered];
int rememberedCount = 0;
int rememberedNext = 0;

SeekHint BlockDeviceHint(dev_t device) {
    const char* root = SysfsRoot();
    {
        std::lock_guard<std::mutex> lock(rememberedLock);
        for (int i = 0; i < rememberedCount; ++i) {
            if (remembered[i].device == device && remembered[i].root == root) return remembered[i].seek;
        }
    }
    // Read outside the lock: two threads may both read a new device once, and agree.
    const SeekHint seek = SysfsSeekHint(root, major(device), minor(device));
    std::lock_guard<std::mutex> lock(rememberedLock);
    remembered[rememberedNext] = Remembered{device, root, seek};
    rememberedNext = (rememberedNext + 1) % kRemembered;
    if (rememberedCount < kRemembered) ++rememberedCount;
    return seek;
}

}  // namespace

DeviceHint GetDirectoryDeviceHint(const char* directory) {
    ErrnoKeeper keep;
    const char* path = directory == nullptr || directory[0] == '\0' ? "." : directory;
    struct stat status;
    if (stat(path, &status) != 0) return DeviceHint{0, SeekHint::Unknown};
    DeviceHint hint{static_cast<std::uint64_t>(status.st_dev), SeekHint::Unknown};
    struct statfs system;
    if (statfs(path, &system) == 0) {
        const auto type = static_cast<std::uint32_t>(system.f_type);
        if (type == kTmpfsMagic || type == kRamfsMagic) {
            hint.seek = SeekHint::NoSeek;
            return hint;
        }
    }
    if (major(status.st_dev) != 0) hint.seek = BlockDeviceHint(status.st_dev);
    return hint;
}
