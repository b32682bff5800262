// Standard error as a terminal: what a line drawn in place there needs from the machine. The POSIX
// half is in posix/Terminal.cpp, the Windows half (a console) in windows/Terminal.cpp.
#pragma once

#include <cstddef>

// The width assumed when the terminal does not tell its own.
constexpr int kDefaultTerminalColumns = 80;

// True when standard error is a terminal; on Windows, a console.
bool StandardErrorIsTerminal();

// The columns of standard error's terminal as it is now, or kDefaultTerminalColumns.
int TerminalColumns();

// Writes the bytes to standard error at once, past the C runtime's stream. A failure is ignored;
// errno and the last error are left as they were. Safe in a signal handler.
void WriteToTerminal(const char* bytes, std::size_t length);

// From now until EndInterruptText, an interrupt (Ctrl+C; on POSIX also SIGTERM) first writes
// text[0..length) to standard error, then ends the process as it would have ended without it. The
// text is read when the interrupt comes, so it must stay in place; a length of 0 writes nothing. A
// signal the process ignores stays ignored.
void SetInterruptText(const char* text, std::size_t length);
void EndInterruptText();
