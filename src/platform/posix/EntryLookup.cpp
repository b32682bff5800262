#include "platform/EntryLookup.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/ErrnoKeeper.h"

namespace {

// Room for any directory part the search took and any name a listing holds.
constexpr std::size_t kJoinedSize = 2 * MAX_PATH;

bool Join(const char* directoryPart, const char* name, char* path) {
    const std::size_t head = std::strlen(directoryPart);
    const std::size_t tail = std::strlen(name);
    if (head + tail >= kJoinedSize) return false;
    std::memcpy(path, directoryPart, head);
    std::memcpy(path + head, name, tail + 1);
    return true;
}

}  // namespace

bool EntryPresent(const char* directoryPart, const char* name) {
    ErrnoKeeper keep;
    if (*name == '\0' || std::strchr(name, '/') != nullptr || std::strcmp(name, ".") == 0 ||
        std::strcmp(name, "..") == 0) {
        return false;
    }
    char path[kJoinedSize];
    if (!Join(directoryPart, name, path)) return false;
    // Followed as the walk follows links: one that leads nowhere, or round in a loop, is no
    // file the search would yield.
    struct stat status;
    if (stat(path, &status) == 0) return true;
    return errno != ENOENT && errno != ENOTDIR && errno != ENAMETOOLONG && errno != ELOOP;
}

DWORD DirectorySearchRefusal(const char* directoryPart, DWORD searchError) {
    // Every directory holds ".", which "*" matches; a directory that can be read but not searched
    // yields it unopened all the same, so the search says "not found": its "." says why.
    ErrnoKeeper keep;
    char path[kJoinedSize];
    struct stat status;
    if (Join(*directoryPart == '\0' ? "./" : directoryPart, ".", path) && stat(path, &status) != 0)
        return static_cast<DWORD>(errno);
    return searchError;
}
