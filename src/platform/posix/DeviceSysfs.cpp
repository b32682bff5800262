#include "platform/posix/DeviceSysfs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/ErrnoKeeper.h"

namespace {

// The flag in path: Seeks or NoSeek, Unknown for anything else; missing tells it was not there.
SeekHint ReadRotational(const char* path, bool& missing) {
    missing = false;
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        missing = errno == ENOENT;
        return SeekHint::Unknown;
    }
    char text[8];
    ssize_t got;
    do {
        got = read(fd, text, sizeof text);
    } while (got < 0 && errno == EINTR);
    close(fd);
    // The kernel writes one digit and a newline; anything longer or else is no flag we know.
    if (got == 2 && text[1] != '\n') return SeekHint::Unknown;
    if (got != 1 && got != 2) return SeekHint::Unknown;
    if (text[0] == '1') return SeekHint::Seeks;
    if (text[0] == '0') return SeekHint::NoSeek;
    return SeekHint::Unknown;
}

}  // namespace

SeekHint SysfsSeekHint(const char* root, unsigned major, unsigned minor) {
    ErrnoKeeper keep;
    if (root == nullptr) return SeekHint::Unknown;
    char path[512];
    int made = std::snprintf(path, sizeof path, "%s/dev/block/%u:%u/queue/rotational", root, major, minor);
    if (made < 0 || static_cast<std::size_t>(made) >= sizeof path) return SeekHint::Unknown;
    bool missing = false;
    const SeekHint own = ReadRotational(path, missing);
    if (!missing) return own;
    // A partition: its directory sits in its disk's, whose queue it shares ("..", taken after the
    // link is followed, is that disk).
    made = std::snprintf(path, sizeof path, "%s/dev/block/%u:%u/../queue/rotational", root, major, minor);
    if (made < 0 || static_cast<std::size_t>(made) >= sizeof path) return SeekHint::Unknown;
    return ReadRotational(path, missing);
}
