// How many bytes a file, and a digested message, can hold, and how the listing prints that many:
// 64-bit on every build. A file too large for one view is read through views in turn, so even the
// 32-bit program lists files of any size; the column widens past 12 digits.
#pragma once

#include <cstdint>

using FileSize = std::uint64_t;
using PrintedSize = unsigned long long;
#define VORSUM_SIZE_FORMAT "%12llu"
