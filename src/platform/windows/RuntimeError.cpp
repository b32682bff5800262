#include "platform/RuntimeError.h"

// The runtime's failed WriteFile left its error where GetLastError finds it.
void TakeRuntimeError() {}
