// Standard error on a console: GetConsoleMode, GetConsoleScreenBufferInfo, WriteFile, and a console
// control handler that clears the line before the default action.
#include "platform/Terminal.h"

#include <atomic>

#include "platform/win32.h"

namespace {

std::atomic<const char*> interruptText{nullptr};
std::atomic<std::size_t> interruptLength{0};
bool installed = false;

HANDLE StandardError() { return GetStdHandle(STD_ERROR_HANDLE); }

// Runs on a thread of its own; returning FALSE passes the event on, in the end to the default
// action, which ends the process.
BOOL WINAPI OnConsoleEvent(DWORD) {
    const std::size_t length = interruptLength.load();
    if (length != 0) WriteToTerminal(interruptText.load(), length);
    return FALSE;
}

}  // namespace

bool StandardErrorIsTerminal() {
    const DWORD error = GetLastError();
    DWORD mode = 0;
    const bool console = GetConsoleMode(StandardError(), &mode) != FALSE;
    SetLastError(error);
    return console;
}

int TerminalColumns() {
    const DWORD error = GetLastError();
    CONSOLE_SCREEN_BUFFER_INFO info{};
    int columns = kDefaultTerminalColumns;
    if (GetConsoleScreenBufferInfo(StandardError(), &info) &&
        info.srWindow.Right >= info.srWindow.Left)
        columns = info.srWindow.Right - info.srWindow.Left + 1;
    SetLastError(error);
    return columns;
}

void WriteToTerminal(const char* bytes, std::size_t length) {
    const DWORD error = GetLastError();
    const HANDLE handle = StandardError();
    while (length > 0) {
        DWORD written = 0;
        if (!WriteFile(handle, bytes, static_cast<DWORD>(length), &written, nullptr) || written == 0)
            break;
        bytes += written;
        length -= written;
    }
    SetLastError(error);
}

void SetInterruptText(const char* text, std::size_t length) {
    interruptLength.store(0);
    interruptText.store(text);
    interruptLength.store(length);
    if (installed) return;
    const DWORD error = GetLastError();
    installed = SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != FALSE;
    SetLastError(error);
}

void EndInterruptText() {
    interruptLength.store(0);
    if (!installed) return;
    const DWORD error = GetLastError();
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    installed = false;
    SetLastError(error);
}
