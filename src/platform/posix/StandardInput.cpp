/*
 * Reports whether standard input is a regular file; pipes, terminals and a failed fstat give
 * false.
 */
#include "platform/StandardInput.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/ErrnoKeeper.h"

// POSIX has no text mode.
void ReadStandardInputAsBytes() {}

bool StandardInputIsFile() {
    ErrnoKeeper keep;
    struct stat status;
    return fstat(STDIN_FILENO, &status) == 0 && S_ISREG(status.st_mode);
}
