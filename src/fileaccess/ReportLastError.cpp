#include "fileaccess/ReportLastError.h"

#include <cstdio>
#include <cstring>

#include "platform/ErrnoKeeper.h"
#include "platform/ResourceShortage.h"
#include "platform/RuntimeError.h"
#include "platform/StandardOutput.h"
#include "fileaccess/StatusLine.h"
#include "platform/win32.h"

namespace {

// Where this thread's reports are held; null: they are written at once.
thread_local HeldReports* heldReports = nullptr;

// Set before the walk starts any thread, cleared after the last is gone.
const char* reportingProgram = nullptr;

// text as program's report: on one line, without the line end the system's text carries.
void WriteNamed(const char* program, const char* text) {
    std::size_t length = std::strlen(text);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == ' ')) --length;
    std::fprintf(stderr, "%s: %.*s\n", program, static_cast<int>(length), text);
}

// The system's text for code, from the system's own buffer; or, where it has none, the code named
// ("Error 5"), so that an unset buffer is never printed or freed.
class SystemText {
public:
    explicit SystemText(DWORD code) {
        const DWORD length =
            FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code,
                           MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&buffer), 0,
                           nullptr);
        if (length == 0 || buffer == nullptr) {
            buffer = nullptr;
            std::snprintf(fallback, sizeof fallback, "Error %lu", static_cast<unsigned long>(code));
        }
    }
    ~SystemText() {
        if (buffer != nullptr) LocalFree(buffer);
    }
    SystemText(const SystemText&) = delete;
    SystemText& operator=(const SystemText&) = delete;
    const char* Text() const { return buffer != nullptr ? buffer : fallback; }

private:
    LPSTR buffer = nullptr;
    char fallback[32] = {};
};

// One report, in the form of the program that makes it.
void Write(const char* text) {
    if (reportingProgram != nullptr) WriteNamed(reportingProgram, text);
    else std::perror(text);
}

}  // namespace

void ReportAs(const char* program) { reportingProgram = program; }

const char* ReportingProgram() { return reportingProgram; }

void ReportLastError() {
    // First of all: on Windows a thread-local variable is reached through TlsGetValue, which
    // clears the last error.
    const DWORD code = GetLastError();
    if (heldReports != nullptr) {
        HeldReports& reports = *heldReports;
        if (reports.count > 0 && reports.held[reports.count - 1].code == code) {
            ++reports.held[reports.count - 1].times;
        } else if (reports.count < HeldReports::kRoom) {
            reports.held[reports.count++] = HeldReports::Held{code, 1};
        } else {
            reports.overflowed = true;
        }
        if (IsResourceShortage(code)) reports.shortage = true;
        SetLastError(code);
        return;
    }
    // glibc's perror can leave errno changed (EINVAL when stderr is write-only); every report of
    // the run must name the same errno as the first.
    ErrnoKeeper keep;
    // A progress line on the terminal goes first; it leaves errno and the last error alone.
    EraseStatusLine();
    // Lines written before the report stand before it.
    FlushBeforeStandardError();
    const SystemText text(code);
    Write(text.Text());
}

void ReportLastErrorFor(const char* name) {
    const DWORD code = GetLastError();
    ErrnoKeeper keep;
    EraseStatusLine();
    FlushBeforeStandardError();
    const SystemText text(code);
    if (reportingProgram != nullptr) std::fprintf(stderr, "%s: ", reportingProgram);
    WriteNamed(name, text.Text());
    SetLastError(code);
}

void ReportNoMemory() {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    ReportLastError();
}

void ReportWriteError() {
    TakeRuntimeError();
    ReportLastError();
}

// Both leave the last error as they found it: a thread-local reached on Windows clears it.
HeldReportsScope::HeldReportsScope(HeldReports& held) {
    const DWORD code = GetLastError();
    previous = heldReports;
    heldReports = &held;
    SetLastError(code);
}

HeldReportsScope::~HeldReportsScope() {
    const DWORD code = GetLastError();
    heldReports = previous;
    SetLastError(code);
}

void ReplayReports(HeldReports& held) {
    for (int i = 0; i < held.count; ++i) {
        for (unsigned long time = 0; time < held.held[i].times; ++time) {
            SetLastError(held.held[i].code);
            ReportLastError();
        }
    }
    held.count = 0;
    held.overflowed = false;
    held.shortage = false;
}
