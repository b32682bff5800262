// Standard output as the programs write it: their lines, the usage screen, the verdicts. The
// POSIX half is in posix/StandardOutput.cpp, the Windows half in windows/StandardOutput.cpp.
#pragma once

#include <cstddef>

// Called once at start, after PrepareConsoleOutput and before anything is written. On Windows
// standard output is then fully buffered whatever it is: the C runtime leaves a console or NUL
// unbuffered and writes them a character per system call. What is held is written before the
// console gets its own code page back at exit. The POSIX half leaves the C library's choice (a
// terminal line-buffered, anything else fully buffered), which costs no more than a call per line.
void BufferStandardOutput();

// Writes text to standard output; true when the stream took it (a failure may show only when the
// stream is flushed: StreamWritten in platform/RuntimeError.h). Each call is written whole: on
// Windows a buffer is handed on before a text that would not fit, so that no write to a console
// ends inside a UTF-8 character, and a text longer than the buffer is handed on at once.
bool WriteStandardOutput(const char* text, std::size_t length);

// Called before anything is written to standard error: on Windows what standard output holds is
// written first, so that the two keep the order of their writes where they meet (a console, or one
// file); a failure stays in the stream's error flag for the check at the end. The POSIX half does
// nothing: a terminal already has every line, and a file or a pipe keeps the C library's buffer
// as the native build always has.
void FlushBeforeStandardError();
