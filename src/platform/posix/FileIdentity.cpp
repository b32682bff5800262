/*
 * Compares two paths by device and inode after following links; a path that stat cannot reach
 * matches nothing.
 */
#include "platform/FileIdentity.h"

#include <sys/stat.h>

#include "platform/ErrnoKeeper.h"

bool IsSameFile(const char* a, const char* b) {
    ErrnoKeeper keep;
    struct stat first;
    struct stat second;
    return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}
