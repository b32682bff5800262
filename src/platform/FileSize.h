// How many bytes a file, a view of it and a digested message can hold: the one place where the
// two builds differ in size.
#pragma once

#include <cstdint>

#include "platform/win32.h"

#if defined(_WIN32)
// The 32-bit program maps nothing of 2 GiB or more, so the low word is the whole size.
using FileSize = DWORD;
#else
// Files over 4 GiB are mapped, digested and listed whole.
using FileSize = std::uint64_t;
#endif
