/*
 * Drops one holder of a file record; the last closes and frees.
 */
#include "platform/posix/Handles.h"

#include <cstdlib>

#include "platform/posix/WalkBatch.h"

void LetGoOfFile(FileHandle* file) {
    if (--file->holders > 0) return;
    if (file->fd >= 0) CloseDescriptor(file->fd);
    file->kind = HandleKind{};
    std::free(file);
}
