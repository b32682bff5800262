#include "platform/FileIdentity.h"

#include "platform/win32.h"

namespace {

// The file's identity, opened for no access so that neither a lock nor a share mode refuses it.
bool IdentityOf(const char* path, BY_HANDLE_FILE_INFORMATION& information) {
    // Backup semantics let a directory be opened too, which CreateFileA otherwise refuses.
    const HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool known = GetFileInformationByHandle(file, &information) != FALSE;
    CloseHandle(file);
    return known;
}

}  // namespace

bool IsSameFile(const char* a, const char* b) {
    // Kept because a failed open or query below would overwrite the caller's error.
    const DWORD error = GetLastError();
    BY_HANDLE_FILE_INFORMATION first;
    BY_HANDLE_FILE_INFORMATION second;
    // A path that cannot be opened or queried gives false, even when a and b are equal strings.
    const bool same = IdentityOf(a, first) && IdentityOf(b, second) &&
                      first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
                      first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
    SetLastError(error);
    return same;
}

bool IsStandardInput(const char* path) {
    const DWORD error = GetLastError();
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    BY_HANDLE_FILE_INFORMATION first;
    BY_HANDLE_FILE_INFORMATION second;
    const bool same = input != INVALID_HANDLE_VALUE && input != nullptr && GetFileType(input) == FILE_TYPE_DISK &&
                      GetFileInformationByHandle(input, &first) != FALSE && IdentityOf(path, second) &&
                      first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
                      first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
    SetLastError(error);
    return same;
}
