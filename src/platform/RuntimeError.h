// The C runtime's own failures (a write to standard output) as the platform's last error, so that
// ReportLastError names them like any failed system call.
#pragma once

#include <cstdio>

// Sets the last error from the failure the C runtime just had. Win32's runtime writes through
// WriteFile, which has already set it; the POSIX layer's last error is taken from errno.
void TakeRuntimeError();

// What was written to stream so far reached its file. Buffered lines fail only when flushed, and
// some runtimes (Wine's msvcrt) return success from both and only set the stream's error flag.
inline bool StreamWritten(std::FILE* stream) { return std::fflush(stream) == 0 && std::ferror(stream) == 0; }
