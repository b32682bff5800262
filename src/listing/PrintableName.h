// A file name made safe for one listing line, and read back from one.
#pragma once

#include <cstddef>

#include "platform/win32.h"

// Room for a name of MAX_PATH - 1 bytes, every one of them escaped.
constexpr int kPrintableNameSize = 4 * MAX_PATH;

// name itself when it holds no control byte (0x01..0x1F, 0x7F) and no backslash; otherwise buffer
// (kPrintableNameSize chars) holding the name with each such byte as \xHH and each backslash as \\,
// so that no name can forge or break a line of the listing.
const char* PrintableName(const char* name, char* buffer);

// The inverse: the length bytes at text, as PrintableName writes a name, undone into name
// (MAX_PATH chars, NUL-terminated). False for anything PrintableName never writes: an empty name,
// a raw control byte, a lone backslash, an escape of a byte that needs none or in lower-case hex,
// a NUL, or a name longer than MAX_PATH - 1 bytes.
bool ReadPrintableName(const char* text, std::size_t length, char* name);
