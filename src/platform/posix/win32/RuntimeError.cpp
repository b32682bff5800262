#include "platform/RuntimeError.h"

#include <cerrno>

#include "platform/win32.h"

void TakeRuntimeError() { SetLastError(static_cast<DWORD>(errno)); }
