// Windows' searches yield whole entries, described from the directory without an open: nothing
// is saved by opening them elsewhere, so a search never defers its opens and the walk opens each
// file by path as it is yielded. A search's entries all stand at place 0.
#include "platform/SearchOpen.h"

#include <cstring>

#include "platform/EntryErrors.h"
#include "platform/PathSeparator.h"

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

HANDLE FindFirstTreeEntry(HANDLE, DWORD, LPCSTR pattern, BOOL, SearchEntry* entry) {
    if (pattern == nullptr || entry == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // Every entry of the directory: the walk matches the files' names itself, with the native
    // wildcard, and needs every directory whatever its name.
    const std::size_t directoryLength = DirectoryPartLength(pattern);
    char everything[MAX_PATH];
    if (directoryLength + 2 > sizeof everything) {
        SetLastError(kNameTooLongError);
        return INVALID_HANDLE_VALUE;
    }
    std::memcpy(everything, pattern, directoryLength);
    std::strcpy(everything + directoryLength, "*");
    return FindFirstSearchEntry(everything, entry);
}

BOOL GetTreeDirectoryId(HANDLE, LPCSTR directoryPath, std::uint64_t* volume, std::uint64_t* index) {
    if (directoryPath == nullptr || volume == nullptr || index == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // No access asked, so that neither a lock nor a share mode refuses it; a directory opens only
    // with backup semantics. An empty directory part is the current directory.
    const HANDLE directory = CreateFileA(directoryPath[0] == '\0' ? "." : directoryPath, 0,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (directory == INVALID_HANDLE_VALUE) return FALSE;
    BY_HANDLE_FILE_INFORMATION information;
    const BOOL known = GetFileInformationByHandle(directory, &information);
    const DWORD error = GetLastError();
    CloseHandle(directory);
    if (known == FALSE) {
        SetLastError(error);
        return FALSE;
    }
    // A volume without a serial (Wine's answer for tmpfs, proc and the like) numbers files of
    // several file systems alike: no identity to tell loops by, rather than false ones.
    if (information.dwVolumeSerialNumber == 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    *volume = information.dwVolumeSerialNumber;
    *index = (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
    return TRUE;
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
