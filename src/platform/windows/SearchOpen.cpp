// Windows' searches yield whole entries, described from the directory without an open: nothing
// is saved by opening them elsewhere, so a search never defers its opens and the walk opens each
// file by path as it is yielded. A search's entries all stand at place 0.
#include "platform/SearchOpen.h"

HANDLE FindFirstSearchEntry(LPCSTR pattern, SearchEntry* entry) {
    if (entry == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    entry->place = 0;
    entry->unopened = FALSE;
    return FindFirstFileA(pattern, &entry->data);
}

BOOL FindNextSearchEntry(HANDLE search, SearchEntry* entry) {
    if (entry == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    entry->place = 0;
    entry->unopened = FALSE;
    return FindNextFileA(search, &entry->data);
}

BOOL SearchOpensByPlace() { return FALSE; }

BOOL DeferSearchOpens(HANDLE) { return FALSE; }

HANDLE CreateOpenBatch() {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
}

BOOL CloseOpenBatch(HANDLE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

void PrepareSearchOpens(HANDLE, HANDLE, const DWORD*, int, bool) {}

BOOL OpenSearchEntry(HANDLE, HANDLE, DWORD, WIN32_FIND_DATAA*, HANDLE* file) {
    if (file != nullptr) *file = INVALID_HANDLE_VALUE;
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}
