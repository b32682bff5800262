#include "fileaccess/ReportLastError.h"

#include <cerrno>
#include <cstdio>

#include "platform/win32.h"

namespace {

// perror can leave errno changed (glibc's does, EINVAL, when standard error is open for writing
// only), and every later report would then end in that text. The report leaves errno as it was.
void Perror(const char* text) {
    const int saved = errno;
    std::perror(text);
    errno = saved;
}

}  // namespace

void ReportLastError() {
    const DWORD code = GetLastError();
    LPSTR buffer = nullptr;
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code,
                       MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&buffer), 0,
                       nullptr);
    if (length == 0 || buffer == nullptr) {
        // No text from the system: name the code, never print or free an unset buffer.
        char text[32];
        std::snprintf(text, sizeof text, "Error %lu", static_cast<unsigned long>(code));
        Perror(text);
        return;
    }
    Perror(buffer);
    LocalFree(buffer);
}
