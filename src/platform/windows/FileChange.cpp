#include "platform/FileChange.h"

bool FileStateBefore(HANDLE file, FileState& state) { return FileStateNow(file, state); }

bool FileStateNow(HANDLE file, FileState& state) {
    // The handle the views are mapped from: the same file whatever became of its name.
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information)) return false;
    state.size = (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
    state.seconds = information.ftLastWriteTime.dwHighDateTime;
    state.fraction = information.ftLastWriteTime.dwLowDateTime;
    return true;
}

bool RenewFileState(HANDLE) { return true; }

DWORD FileChangedError() { return ERROR_READ_FAULT; }
