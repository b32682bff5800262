// What a thread's HANDLE points at (posix/win32/Threads.cpp); CloseHandle reaches it through
// CloseThreadHandle. Owned by whoever holds the handle; the thread itself never touches it.
#pragma once

#include "platform/win32.h"

// True when handle is a thread's handle of this layer.
bool IsThreadHandle(HANDLE handle);

// CloseHandle of a thread: detaches it when nobody waited for its end, and frees the record.
BOOL CloseThreadHandle(HANDLE handle);
