// How many bytes a file, a view of it and a digested message can hold, and how the listing prints
// that many: the one place where the two builds differ in size.
#pragma once

#include <cstdint>

#include "platform/win32.h"

#if defined(_WIN32)
// The 32-bit program maps nothing of 2 GiB or more, so the low word is the whole size. It is
// printed with the signed conversion, as the listing always was.
using FileSize = DWORD;
using PrintedSize = long;
#define VORSUM_SIZE_FORMAT "%12ld"
#else
// Files over 4 GiB are mapped, digested and listed whole; the column widens past 12 digits.
using FileSize = std::uint64_t;
using PrintedSize = unsigned long long;
#define VORSUM_SIZE_FORMAT "%12llu"
#endif
