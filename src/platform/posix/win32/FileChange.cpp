#include "platform/FileChange.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/ErrnoKeeper.h"
#include "platform/posix/OpenFile.h"

namespace {

FileState StateOf(const struct stat& status) {
    FileState state;
    state.size = static_cast<std::uint64_t>(status.st_size);
    state.seconds = static_cast<std::int64_t>(status.st_ctim.tv_sec);
    state.fraction = static_cast<std::int64_t>(status.st_ctim.tv_nsec);
    return state;
}

// The open regular file behind handle; null, with the last error set, for anything else.
FileHandle* OpenedFile(HANDLE handle) {
    if (!IsHandleOf(handle, HandleKind::File)) {
        SetLastError(EBADF);
        return nullptr;
    }
    auto* file = static_cast<FileHandle*>(handle);
    if (file->entry.fd < 0) {
        SetLastError(ENODEV);
        return nullptr;
    }
    return file;
}

// fstat of file into status; false with the last error set.
bool Describe(const FileHandle& file, struct stat& status) {
    ErrnoKeeper keep;
    if (fstat(file.entry.fd, &status) == 0) return true;
    SetLastError(static_cast<DWORD>(errno));
    return false;
}

}  // namespace

bool FileStateBefore(HANDLE handle, FileState& state) {
    const FileHandle* file = OpenedFile(handle);
    if (file == nullptr) return false;
    state = StateOf(file->entry.status);
    return true;
}

bool FileStateNow(HANDLE handle, FileState& state) {
    const FileHandle* file = OpenedFile(handle);
    struct stat status;
    if (file == nullptr || !Describe(*file, status)) return false;
    state = StateOf(status);
    return true;
}

bool RenewFileState(HANDLE handle) {
    FileHandle* file = OpenedFile(handle);
    struct stat status;
    if (file == nullptr || !Describe(*file, status)) return false;
    file->entry.status = status;
    file->mode = status.st_mode;
    file->size = static_cast<std::uint64_t>(status.st_size);
    // The bytes read ahead are those of the state that changed.
    file->entry.bytes = nullptr;
    return true;
}

DWORD FileChangedError() { return EIO; }
