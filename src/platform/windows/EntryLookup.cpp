#include "platform/EntryLookup.h"

#include <cstring>
#include <initializer_list>

#include "platform/EntryErrors.h"
#include "platform/NameOrder.h"

namespace {

constexpr std::size_t kJoinedSize = 2 * MAX_PATH;

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// CON, PRN, AUX, NUL, COM0-9 and LPT0-9, alone or before an extension: the device, in any
// directory.
bool IsDeviceName(const char* name) {
    std::size_t stem = 0;
    while (name[stem] != '\0' && name[stem] != '.') ++stem;
    // Blanks before the extension are dropped as well ("nul .txt").
    while (stem > 0 && name[stem - 1] == ' ') --stem;
    char upper[5] = {};
    if (stem < 3 || stem > 4) return false;
    for (std::size_t i = 0; i < stem; ++i) upper[i] = Upper(name[i]);
    if (stem == 3) {
        for (const char* device : {"CON", "PRN", "AUX", "NUL"})
            if (std::strcmp(upper, device) == 0) return true;
        return false;
    }
    return (std::strncmp(upper, "COM", 3) == 0 || std::strncmp(upper, "LPT", 3) == 0) && upper[3] >= '0' &&
           upper[3] <= '9';
}

// A name Windows keeps as it is, in one directory: no control byte, none of its reserved
// characters, no trailing blank or dot (dropped, so "b2 " would open "b2"), no device.
bool IsEntryName(const char* name) {
    if (*name == '\0' || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    for (const char* c = name; *c != '\0'; ++c) {
        if (static_cast<unsigned char>(*c) < 0x20 || std::strchr("<>:\"/\\|?*", *c) != nullptr) return false;
    }
    const char last = name[std::strlen(name) - 1];
    return last != ' ' && last != '.' && !IsDeviceName(name);
}

}  // namespace

bool EntryPresent(const char* directoryPart, const char* name) {
    const DWORD error = GetLastError();
    bool present = false;
    char path[kJoinedSize];
    if (IsEntryName(name) && std::strlen(directoryPart) + std::strlen(name) < kJoinedSize) {
        std::strcpy(path, directoryPart);
        std::strcat(path, name);
        // The directory's own search, as the walk's: an entry it would not yield (a link in a
        // loop under Wine) is not there.
        WIN32_FIND_DATAA entry;
        const HANDLE search = FindFirstFileA(path, &entry);
        if (search != INVALID_HANDLE_VALUE) {
            present = IsSameEntryName(entry.cFileName, name);
            FindClose(search);
        } else {
            const DWORD why = GetLastError();
            present = !IsNotFound(why) && why != ERROR_INVALID_NAME && why != ERROR_FILENAME_EXCED_RANGE &&
                      why != ERROR_BAD_PATHNAME && why != ERROR_CANT_RESOLVE_FILENAME;
        }
    }
    SetLastError(error);
    return present;
}

DWORD DirectorySearchRefusal(const char*, DWORD searchError) {
    return IsSearchRefused(searchError) ? searchError : 0;
}
