// A line drawn on standard error that is not the program's output: it must be cleared from the
// terminal before anything else is written there. The error reporter (fileaccess/ReportLastError.h)
// and the line meet here, beside each other in the file access layer, so that the reports need not
// know what draws it and the platform below knows of neither.
#pragma once

class StatusLine {
public:
    virtual ~StatusLine() = default;
    // Clears the line from the terminal when it is shown, leaving the cursor at the start of the
    // cleared line.
    virtual void Erase() = 0;
};

// The line of this run, or null; whoever draws it sets it for as long as it draws. Setting it is
// safe from any thread; the line itself is erased on the thread that reports.
void SetStatusLine(StatusLine* line);

// Erases the line, if there is one, before a write to standard error.
void EraseStatusLine();
