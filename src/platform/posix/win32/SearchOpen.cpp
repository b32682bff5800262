// DeferSearchOpens, CreateOpenBatch, CloseOpenBatch, PrepareSearchOpens and OpenSearchEntry:
// arguments, handles and the last error. The search is posix/DirectoryWalk.h, the batch
// posix/OpenBatch.h; a file's handle is made as CreateFileA makes it (posix/OpenFile.h).
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>

#include "platform/ErrnoKeeper.h"
#include "platform/SearchOpen.h"
#include "platform/posix/DirectoryWalk.h"
#include "platform/posix/OpenBatch.h"
#include "platform/posix/OpenFile.h"
#include "platform/posix/ReadAhead.h"
#include "platform/win32.h"

BOOL DeferSearchOpens(HANDLE search) {
    if (!DirectoryWalk::IsWalk(search)) {
        SetLastError(EBADF);
        return FALSE;
    }
    return static_cast<DirectoryWalk*>(search)->Defer() ? TRUE : FALSE;
}

HANDLE CreateOpenBatch() {
    ErrnoKeeper keep;
    OpenBatch* batch = OpenBatch::Make();
    if (batch == nullptr) SetLastError(ENOMEM);
    return batch;
}

BOOL CloseOpenBatch(HANDLE batch) {
    ErrnoKeeper keep;
    if (!OpenBatch::IsBatch(batch)) {
        SetLastError(EBADF);
        return FALSE;
    }
    static_cast<OpenBatch*>(batch)->Close();
    return TRUE;
}

void PrepareSearchOpens(HANDLE batch, HANDLE search, const DWORD* places, int count, bool cachedOnly) {
    ErrnoKeeper keep;
    if (!OpenBatch::IsBatch(batch) || !DirectoryWalk::IsWalk(search) || places == nullptr) return;
    std::size_t at[kOpenBatchSize];
    if (count > kOpenBatchSize) count = kOpenBatchSize;
    for (int i = 0; i < count; ++i) at[i] = places[i];
    const auto* walk = static_cast<const DirectoryWalk*>(search);
    static_cast<OpenBatch*>(batch)->Prepare(walk->Serial(), walk->Directory(), walk->Names(), at, count, cachedOnly);
}

BOOL OpenSearchEntry(HANDLE batch, HANDLE search, DWORD place, WIN32_FIND_DATAA* findData, HANDLE* file) {
    ErrnoKeeper keep;
    if (!DirectoryWalk::IsWalk(search) || findData == nullptr || file == nullptr ||
        (batch != nullptr && !OpenBatch::IsBatch(batch))) {
        SetLastError(EBADF);
        return FALSE;
    }
    *file = INVALID_HANDLE_VALUE;
    auto* walk = static_cast<DirectoryWalk*>(search);
    WalkedEntry walked;
    int error = 0;
    if (!walk->OpenAt(place, static_cast<OpenBatch*>(batch), walked, findData, error)) {
        SetLastError(static_cast<DWORD>(error));
        return FALSE;
    }
    // A directory is only described, as the walk never opens one.
    if (S_ISDIR(walked.status.st_mode)) {
        ReleaseEntry(walked);
        return TRUE;
    }
    // The rest as CreateFileA has it.
    error = 0;
    *file = HandleOfEntry(walked, error);
    if (*file == INVALID_HANDLE_VALUE) SetLastError(static_cast<DWORD>(error));
    return TRUE;
}
