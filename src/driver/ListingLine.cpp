/*
 * Builds one listing line by appending its fields from left to right. Each helper writes at the
 * pointer it is given and returns the place just past its text, so the order of the calls is the
 * order of the columns. The helpers write without a bound, so the caller's buffer must have room
 * for the longest line.
 */
#include "driver/ListingLine.h"

#include <charconv>
#include <cstring>

namespace {

// value in decimal, right-aligned in width columns filled with pad, wider when it needs to be.
template <typename Number>
char* PutNumber(char* at, Number value, int width, char pad) {
    // A 64-bit value takes at most 20 characters, sign included, so to_chars has room.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const int length = static_cast<int>(end - digits);
    // Width 2 turns 7 into 07; a five-digit year in width 4 gets no pad and keeps every digit.
    for (int i = length; i < width; ++i) *at++ = pad;
    std::memcpy(at, digits, static_cast<std::size_t>(length));
    return at + length;
}

char* PutText(char* at, const char* text) {
    const std::size_t length = std::strlen(text);
    std::memcpy(at, text, length);
    return at + length;
}

}  // namespace

std::size_t FormatListingLine(FileSize size, const SYSTEMTIME& local, const char* digestText, const char* name,
                              char* line) {
    char* at = line;
    // The Windows build keeps the signed conversion the listing always had.
    at = PutNumber(at, static_cast<PrintedSize>(size), 12, ' ');
    at = PutText(at, "  ");
    at = PutNumber(at, int{local.wYear}, 4, '0');
    *at++ = '-';
    at = PutNumber(at, int{local.wMonth}, 2, '0');
    *at++ = '-';
    at = PutNumber(at, int{local.wDay}, 2, '0');
    at = PutText(at, "  ");
    at = PutNumber(at, int{local.wHour}, 2, '0');
    *at++ = ':';
    at = PutNumber(at, int{local.wMinute}, 2, '0');
    *at++ = ':';
    at = PutNumber(at, int{local.wSecond}, 2, '0');
    at = PutText(at, "  ");
    at = PutText(at, digestText);
    at = PutText(at, "  ");
    at = PutText(at, name);
    *at++ = '\n';
    return static_cast<std::size_t>(at - line);
}
