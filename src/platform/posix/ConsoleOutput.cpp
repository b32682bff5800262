#include "platform/ConsoleOutput.h"

// A terminal shows the bytes as written: nothing to prepare.
void PrepareConsoleOutput() {}
