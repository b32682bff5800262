// The console's output code page for the run. Names and system texts come in the active code
// page; a console decodes what it is given in its own output code page, which the user's shell and
// the programs after this one rely on, so it is changed only while this program runs.
#include "platform/ConsoleOutput.h"

#include <cstdlib>

#include "platform/win32.h"

namespace {

// The console's own code page, to give back; 0 while nothing was changed.
UINT previousCodePage = 0;

bool IsConsole(DWORD standardHandle) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(standardHandle), &mode) != FALSE;
}

void GiveBack() {
    if (previousCodePage != 0) SetConsoleOutputCP(previousCodePage);
}

// Ctrl+C, Ctrl+Break, the console closed: the default action that follows ends the process
// without running the exit handlers.
BOOL WINAPI OnConsoleEvent(DWORD) {
    GiveBack();
    return FALSE;
}

}  // namespace

void PrepareConsoleOutput() {
    // Windows before 10 1903 ignores the manifest: the text is in the ANSI code page, as it always
    // was, and the console stays as it is.
    if (GetACP() != CP_UTF8) return;
    if (!IsConsole(STD_OUTPUT_HANDLE) && !IsConsole(STD_ERROR_HANDLE)) return;
    const UINT current = GetConsoleOutputCP();
    if (current == 0 || current == CP_UTF8 || !SetConsoleOutputCP(CP_UTF8)) return;
    previousCodePage = current;
    if (std::atexit(GiveBack) != 0) {
        // Nothing would give it back: leave the console as it was.
        GiveBack();
        previousCodePage = 0;
        return;
    }
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}
