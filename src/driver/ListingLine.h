// One line of the listing, formatted into a buffer so that it goes out in one write: size, local
// date and time, digest and name, exactly as the format "%12ld  %04d-%02d-%02d  %02d:%02d:%02d
// %s  %s\n" prints them (natively the size unsigned and 64-bit, widening past 12 columns).
#pragma once

#include <cstddef>

#include "driver/PrintableName.h"
#include "platform/FileSize.h"
#include "platform/win32.h"

// Room for the longest line: a 20-digit size, a five-digit year, the digest and a name of
// MAX_PATH - 1 bytes, each escaped.
constexpr int kListingLineSize = 128 + kPrintableNameSize;

// Writes the line (line feed included, no NUL) into line (kListingLineSize chars); its length.
// digestText is the 40 digits, name the name as it is to be shown.
std::size_t FormatListingLine(FileSize size, const SYSTEMTIME& local, const char* digestText, const char* name,
                              char* line);
