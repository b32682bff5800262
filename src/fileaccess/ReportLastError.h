#pragma once

// Writes the system's text for the last failed system call to standard error, perror style.
void ReportLastError();
