#include "check/CheckReport.h"

#include <cstdio>
#include <cstring>

#include "listing/PrintableName.h"
#include "fileaccess/StatusLine.h"
#include "platform/RuntimeError.h"
#include "platform/StandardOutput.h"

namespace {

// The system's text for error, its trailing line end and blanks cut (FormatMessageA ends a
// Windows text in CR LF; the stream adds its own); "Error N" when it has none.
void SystemText(DWORD error, char* text, std::size_t size) {
    LPSTR buffer = nullptr;
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, error,
                       MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
    if (length == 0 || buffer == nullptr) {
        std::snprintf(text, size, "Error %lu", static_cast<unsigned long>(error));
        return;
    }
    std::snprintf(text, size, "%s", buffer);
    LocalFree(buffer);
    std::size_t end = std::strlen(text);
    while (end > 0 && (text[end - 1] == '\r' || text[end - 1] == '\n' || text[end - 1] == ' ')) --end;
    text[end] = '\0';
}

}  // namespace

void ReportAbout(const char* what, const char* text) {
    EraseStatusLine();
    FlushBeforeStandardError();
    std::fprintf(stderr, "vorcheck: %s: %s\n", what, text);
}

void ReportFileError(const char* name, DWORD error) {
    char buffer[kPrintableNameSize];
    ReportPathError(PrintableName(name, buffer), error);
}

void ReportPathError(const char* path, DWORD error) {
    char text[512];
    SystemText(error, text, sizeof text);
    ReportAbout(path, text);
}

void ReportOutputError(const char* what) {
    TakeRuntimeError();
    ReportPathError(what, GetLastError());
}
