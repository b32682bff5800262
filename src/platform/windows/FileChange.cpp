#include "platform/FileChange.h"

bool FileStateBefore(HANDLE file, FileState& state) { return FileStateNow(file, state); }

bool FileStateNow(HANDLE file, FileState& state) {
    // The handle the views are mapped from: the same file whatever became of its name. Its size
    // and last-write time alone: GetFileInformationByHandle asks for the file's name and volume
    // too, which Wine answers from its server, three times the cost of the walk's other calls.
    LARGE_INTEGER size;
    FILETIME lastWrite;
    if (!GetFileSizeEx(file, &size) || !GetFileTime(file, nullptr, nullptr, &lastWrite)) return false;
    state.size = static_cast<std::uint64_t>(size.QuadPart);
    state.seconds = lastWrite.dwHighDateTime;
    state.fraction = lastWrite.dwLowDateTime;
    return true;
}

bool RenewFileState(HANDLE) { return true; }

DWORD FileChangedError() { return ERROR_READ_FAULT; }
