// The tool's side of the file-read hook: nothing happens. Keep this file to this one definition, so
// that a test build's own BeforeFileRead replaces it at link time.
#include "platform/posix/FileReadHook.h"

void BeforeFileRead(int) {}
