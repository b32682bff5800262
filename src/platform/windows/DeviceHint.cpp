// GetDirectoryDeviceHint on Windows: the volume the directory lies on, by its root path, and
// whether its disk says seeks cost (the storage stack's seek-penalty property, asked of the volume
// by its drive letter). A share, a mount without a letter, or a driver that does not answer,
// says nothing.
#include "platform/DeviceHint.h"

#include <winioctl.h>

#include "platform/win32.h"

namespace {

// The seek hint of the volume whose drive letter is letter.
SeekHint VolumeSeekHint(char letter) {
    char device[] = "\\\\.\\X:";
    device[4] = letter;
    // No access asked: a query of the device's properties needs none, and so no privilege.
    HANDLE volume = CreateFileA(device, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (volume == INVALID_HANDLE_VALUE) return SeekHint::Unknown;
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = StorageDeviceSeekPenaltyProperty;
    query.QueryType = PropertyStandardQuery;
    DEVICE_SEEK_PENALTY_DESCRIPTOR penalty{};
    DWORD returned = 0;
    const BOOL asked = DeviceIoControl(volume, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, &penalty,
                                       sizeof penalty, &returned, nullptr);
    CloseHandle(volume);
    if (!asked || returned < sizeof penalty) return SeekHint::Unknown;
    return penalty.IncursSeekPenalty ? SeekHint::Seeks : SeekHint::NoSeek;
}

// A number of the volume's root path, letters in either case alike; never 0.
std::uint64_t RootNumber(const char* root) {
    std::uint64_t number = 14695981039346656037u;
    for (const char* c = root; *c != '\0'; ++c) {
        const char folded = *c >= 'a' && *c <= 'z' ? static_cast<char>(*c - 'a' + 'A') : *c == '/' ? '\\' : *c;
        number = (number ^ static_cast<unsigned char>(folded)) * 1099511628211u;
    }
    return number == 0 ? 1 : number;
}

}  // namespace

DeviceHint GetDirectoryDeviceHint(const char* directory) {
    const DWORD lastError = GetLastError();
    DeviceHint hint{0, SeekHint::Unknown};
    const char* path = directory == nullptr || directory[0] == '\0' ? "." : directory;
    char root[MAX_PATH + 1] = "";
    // By the root's path, not the volume's serial number: Wine cannot tell the serial of its
    // drives and says so on standard error, which is the listing's reports' alone.
    if (GetVolumePathNameA(path, root, sizeof root)) hint.device = RootNumber(root);
    // Only a drive's root ("X:\") names a device the storage stack can be asked about.
    const char letter = root[0];
    if (hint.device != 0 && ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')) &&
        root[1] == ':' && (root[2] == '\\' || root[2] == '/') && root[3] == '\0') {
        hint.seek = VolumeSeekHint(letter);
    }
    SetLastError(lastError);
    return hint;
}

// Windows has no cheap way to ask whether a file's pages are in its cache (nothing like mincore
// for a file it maps): every file is taken as not cached.
bool FileBytesCached(HANDLE, std::uint64_t, std::uint64_t length) { return length == 0; }

std::uint64_t FileOrderOnDevice(HANDLE file) {
    const DWORD lastError = GetLastError();
    BY_HANDLE_FILE_INFORMATION information{};
    std::uint64_t order = 0;
    if (GetFileInformationByHandle(file, &information)) {
        order = static_cast<std::uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow;
    }
    SetLastError(lastError);
    return order;
}

bool FileCacheCanBeTold() { return false; }
