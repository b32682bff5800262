// The moment between putting the view guard in place and reading the view, for the tests.
#pragma once

#include <cstddef>

// Called by the Windows view guard once it is in place, right before the view is read. The tool
// links the definition in ViewReadHook.cpp, which does nothing. A test build of the tool links a
// definition of its own in front of the library (the linker then leaves that object file out),
// which lets a test on the host cut the file under the view at exactly this point.
void BeforeViewRead(const void* view, std::size_t length);
