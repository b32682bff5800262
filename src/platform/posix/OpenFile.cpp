#include "platform/posix/OpenFile.h"

#include <cerrno>
#include <new>

#include "platform/posix/ReadAhead.h"

FileHandle* MakeFileHandle(const WalkedEntry& entry) {
    auto* file = new (std::nothrow) FileHandle;
    if (file == nullptr) return nullptr;
    file->kind = HandleKind::File;
    file->mode = entry.status.st_mode;
    file->size = static_cast<std::uint64_t>(entry.status.st_size);
    file->holders.store(1);
    file->entry = entry;
    return file;
}

HANDLE HandleOfEntry(WalkedEntry& walked, int& error) {
    error = walked.fd < 0 ? walked.openError : 0;
    FileHandle* file = error == 0 ? MakeFileHandle(walked) : nullptr;
    if (file != nullptr) return file;
    if (error == 0) error = ENOMEM;
    ReleaseEntry(walked);
    return INVALID_HANDLE_VALUE;
}

void LetGoOfFile(FileHandle* file) {
    if (file->holders.fetch_sub(1) != 1) return;
    ReleaseEntry(file->entry);
    file->kind = HandleKind{};
    delete file;
}

bool CloseFile(FileHandle* file) {
    // The last holder: its close, and a failure of it, are the caller's. A close that failed has
    // still released the descriptor; the record stays until the caller, who sees FALSE and keeps
    // the handle, closes it again.
    if (file->holders.load() == 1 && file->entry.fd >= 0) {
        if (!ReleaseEntry(file->entry)) return false;
    }
    file->kind = HandleKind{};
    LetGoOfFile(file);
    return true;
}
