// A console that shows the program's text as the program writes it.
#pragma once

// Called once, before anything is written. On Windows, when the program's text is UTF-8 (the
// manifest made it the active code page) and standard output or standard error is a console, the
// console's output code page (an OEM one, such as 437 or 850) becomes UTF-8 for the run; the
// console gets its own back when the process exits, also when Ctrl+C or Ctrl+Break ends it. The
// POSIX half does nothing: a terminal takes the bytes as they are.
void PrepareConsoleOutput();
