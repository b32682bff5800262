// A line drawn on standard error that is not the program's output: it must be cleared from the
// terminal before anything else is written there. The reports (fileaccess) reach it here, so that
// they need not know what draws it.
#pragma once

class StatusLine {
public:
    virtual ~StatusLine() = default;
    // Clears the line from the terminal when it is shown, leaving the cursor at the start of the
    // cleared line.
    virtual void Erase() = 0;
};

// The line of this run, or null; whoever draws it sets it for as long as it draws.
void SetStatusLine(StatusLine* line);

// Erases the line, if there is one, before a write to standard error.
void EraseStatusLine();
