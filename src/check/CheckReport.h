// vorcheck's own reports on standard error: one line each, naming the program and what it is
// about, "vorcheck: NAME: the system's text". The walk's reports (fileaccess/ReportLastError.h)
// name vorcheck too, "vorcheck: the system's text" (ReportAs).
#pragma once

#include "platform/win32.h"

// "vorcheck: what: text", what as it stands (a path the user typed, a listing's name).
void ReportAbout(const char* what, const char* text);
// "vorcheck: NAME: the system's text for error", the file's name escaped as the listing writes
// it, the system's text without the line end Windows gives it.
void ReportFileError(const char* name, DWORD error);
// As ReportFileError, for a path the user gave (the listing, the pattern's directory).
void ReportPathError(const char* path, DWORD error);
// "vorcheck: standard output: the system's text" for the C runtime's failed write to stream
// (named as what).
void ReportOutputError(const char* what);
