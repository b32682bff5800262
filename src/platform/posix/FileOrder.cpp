#include "platform/DeviceHint.h"

#include "platform/posix/OpenFile.h"

std::uint64_t FileOrderOnDevice(HANDLE file) {
    // The status the open took: no call.
    if (!IsHandleOf(file, HandleKind::File)) return 0;
    return static_cast<std::uint64_t>(static_cast<FileHandle*>(file)->entry.status.st_ino);
}

bool FileCacheCanBeTold() { return true; }
