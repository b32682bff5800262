// Windows' searches yield whole entries, described from the directory without an open: nothing
// is saved by opening them elsewhere, so a search never defers its opens and the walk opens each
// file by path as it is yielded.
#include "platform/SearchOpen.h"

BOOL DeferSearchOpens(HANDLE) { return FALSE; }

HANDLE CreateOpenBatch() {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
}

BOOL CloseOpenBatch(HANDLE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

void PrepareSearchOpens(HANDLE, HANDLE, const DWORD*, int) {}

BOOL OpenSearchEntry(HANDLE, HANDLE, DWORD, WIN32_FIND_DATAA*, HANDLE* file) {
    if (file != nullptr) *file = INVALID_HANDLE_VALUE;
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}
