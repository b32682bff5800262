// The moment between putting the view guard in place and reading the view, for the tests.
#pragma once

#include <cstddef>

// Called by the view guard, either half, once it is in place, right before the view is read. The
// tool links the definition in ViewReadHook.cpp, which does nothing. The fault tests and the
// Windows cut-test build link a definition of their own in front of the library (the linker then
// leaves that object file out), which lets a test cut the file under the view at exactly this
// point, as another process could.
void BeforeViewRead(const void* view, std::size_t length);
