// STUB until the platform's own lands.
#pragma once

#include <cstdint>

#include "platform/win32.h"

enum class SeekHint { Unknown, Seeks, NoSeek };
struct DeviceHint {
    std::uint64_t device;
    SeekHint seek;
};
DeviceHint GetDirectoryDeviceHint(const char* directory);
bool FileBytesCached(HANDLE file, std::uint64_t offset, std::uint64_t length);
