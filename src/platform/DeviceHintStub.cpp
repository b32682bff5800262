#include "platform/DeviceHint.h"

#include <cstdlib>

DeviceHint GetDirectoryDeviceHint(const char*) {
    const char* s = std::getenv("VORSUM_STUB_SEEK");
    return DeviceHint{1, s == nullptr ? SeekHint::Unknown : *s == '1' ? SeekHint::Seeks : SeekHint::NoSeek};
}
bool FileBytesCached(HANDLE, std::uint64_t, std::uint64_t) { return false; }
