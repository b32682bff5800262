// One line of vorsum's listing, written and read in this one place: size, local date and time of
// the last write, digest and name, two blanks between fields.
#pragma once

#include <cstddef>

#include "listing/PrintableName.h"
#include "platform/FileSize.h"
#include "platform/win32.h"

// What one line holds, as read back.
struct ListingRecord {
    FileSize size;
    SYSTEMTIME written;     // local calendar fields as listed; day of week and milliseconds 0
    char digestText[41];    // 40 uppercase hex digits and NUL
    char name[MAX_PATH];    // the name itself, escapes undone, NUL-terminated
};

// The longest line: a 20-digit size (and one column to spare), date and time with every field five digits wide (the
// widest a WORD prints), the digest, the name all escaped, the blanks and the line feed.
constexpr std::size_t kListingLineSize = 21 + 2 + 17 + 2 + 17 + 2 + 40 + 2 + kPrintableNameSize + 1;

// Writes the line for one file into line (kListingLineSize chars) and returns its length: the
// bytes printf gives for "%12llu", then
// "  %04d-%02d-%02d  %02d:%02d:%02d  %s  %s\n" with the name escaped; no NUL is written.
std::size_t FormatListingLine(FileSize size, const SYSTEMTIME& written, const char* digestText,
                              const char* name, char* line);

// Reads one line, without its line end (LF, or CR LF), into record. False for anything the
// writer never writes: other widths or blanks, a leading zero or a plus sign, a size the build
// cannot hold, a date or time that is no calendar time of the FILETIME range, lower-case or
// short digests, and names PrintableName never writes (ReadPrintableName).
bool ParseListingLine(const char* text, std::size_t length, ListingRecord& record);
