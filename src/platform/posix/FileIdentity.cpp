#include "platform/FileIdentity.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/ErrnoKeeper.h"

bool IsSameFile(const char* a, const char* b) {
    ErrnoKeeper keep;
    struct stat first;
    struct stat second;
    return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

bool IsStandardInput(const char* path) {
    ErrnoKeeper keep;
    struct stat input;
    struct stat named;
    return fstat(STDIN_FILENO, &input) == 0 && S_ISREG(input.st_mode) && stat(path, &named) == 0 &&
           input.st_dev == named.st_dev && input.st_ino == named.st_ino;
}
