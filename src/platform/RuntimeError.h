// The C runtime's own failures (a write to standard output) as the platform's last error, so that
// ReportLastError names them like any failed system call.
#pragma once

// Sets the last error from the failure the C runtime just had. Win32's runtime writes through
// WriteFile, which has already set it; the POSIX layer's last error is taken from errno.
void TakeRuntimeError();
