// The tool's side of the view-read hook: nothing happens. Keep this file to this one definition, so
// that a test build's own BeforeViewRead replaces it at link time.
#include "platform/ViewReadHook.h"

void BeforeViewRead(const void*, std::size_t) {}
