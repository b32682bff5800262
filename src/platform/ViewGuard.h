// Reading a mapped view without dying when the bytes behind it cannot be read.
//
// POSIX keeps no writer out of a mapped file: one that truncates it makes the pages past the new end
// fault (SIGBUS) when read. On Windows a page whose read fails (a network share or a removable
// medium gone) raises an in-page error. The guard turns that fault into a failed read of this one
// view. The POSIX half is in posix/win32/ViewGuard.cpp, the Windows half in windows/ViewGuard.cpp.
#pragma once

#include <cstddef>

// Runs read(context), which may read view[0..length) and nothing else that can fault. True when it
// ran to its end; false, with the last error set, when a page of the view could not be read: read
// was abandoned there. The error is EIO on POSIX; on Windows the error of the failed read behind
// the page, or ERROR_READ_FAULT when the fault names none. A fault outside the view is not caught.
// The guard is in place only while read runs; read must hold nothing that needs a destructor, since
// it can be left halfway.
bool ReadViewGuarded(const void* view, std::size_t length, void (*read)(void*), void* context);
