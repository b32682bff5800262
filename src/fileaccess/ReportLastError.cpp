#include "fileaccess/ReportLastError.h"

#include <cstdio>

#include "platform/ErrnoKeeper.h"
#include "platform/RuntimeError.h"
#include "fileaccess/StatusLine.h"
#include "platform/win32.h"

void ReportLastError() {
    // glibc's perror can leave errno changed (EINVAL when stderr is write-only); every report of
    // the run must name the same errno as the first.
    ErrnoKeeper keep;
    const DWORD code = GetLastError();
    // A progress line on the terminal goes first; it leaves errno and the last error alone.
    EraseStatusLine();
    LPSTR buffer = nullptr;
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code,
                       MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&buffer), 0,
                       nullptr);
    if (length == 0 || buffer == nullptr) {
        // No text from the system: name the code, never print or free an unset buffer.
        char text[32];
        std::snprintf(text, sizeof text, "Error %lu", static_cast<unsigned long>(code));
        std::perror(text);
        return;
    }
    std::perror(buffer);
    LocalFree(buffer);
}

void ReportNoMemory() {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    ReportLastError();
}

void ReportWriteError() {
    TakeRuntimeError();
    ReportLastError();
}
