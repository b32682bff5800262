#include "platform/posix/Handles.h"

#include <unistd.h>

#include <cstdlib>

void LetGoOfFile(FileHandle* file) {
    if (--file->holders > 0) return;
    if (file->fd >= 0) close(file->fd);
    file->kind = HandleKind{};
    std::free(file);
}
