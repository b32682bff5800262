// The listing line formatted without printf: byte for byte what the listing's printf format
// gives, which is the oracle here, on this build's size type.
#include "driver/ListingLine.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace {

// The line as the format prints it.
std::string Printed(FileSize size, const SYSTEMTIME& t, const char* digest, const char* name) {
#if defined(_WIN32)
    const char* format = "%12ld  %04d-%02d-%02d  %02d:%02d:%02d  %s  %s\n";
#else
    const char* format = "%12llu  %04d-%02d-%02d  %02d:%02d:%02d  %s  %s\n";
#endif
    char line[kListingLineSize];
    const int length = std::snprintf(line, sizeof line, format, static_cast<PrintedSize>(size), t.wYear, t.wMonth,
                                     t.wDay, t.wHour, t.wMinute, t.wSecond, digest, name);
    return std::string(line, static_cast<std::size_t>(length));
}

TEST(ListingLineTest, IsWhatTheListingsFormatPrints) {
    const char digest[] = "9C1185A5C5E9FC54612808977EE8F548B2258D31";
    const std::string longest(MAX_PATH - 1, 'n');
    // Columns: size, date and time fields, name. Sizes from none to past the 12 columns (and the
    // 32-bit build's sign bit); years from 1601 to the last Windows shows, single digits padded.
    const struct {
        FileSize size;
        SYSTEMTIME time;
        const char* name;
    } cases[] = {
        {0, {1601, 1, 1, 1, 0, 0, 0, 0}, "a"},
        {7, {2026, 12, 2, 22, 9, 5, 3, 0}, "seven.txt"},
        {999, {1999, 9, 5, 9, 23, 59, 59, 0}, "x y"},
        {123'456'789u, {2000, 2, 2, 29, 12, 0, 0, 0}, "\\\\x01"},
        {static_cast<FileSize>(0x7FFFFFFF), {30828, 9, 4, 14, 2, 48, 5, 0}, longest.c_str()},
        {static_cast<FileSize>(0x80000000u), {1970, 1, 4, 1, 0, 0, 0, 0}, "sign"},
        {static_cast<FileSize>(0xFFFFFFFFu), {1970, 1, 4, 1, 0, 0, 1, 0}, "all ones"},
#if !defined(_WIN32)
        {std::uint64_t{1} << 40, {2100, 12, 5, 31, 23, 0, 9, 0}, "a terabyte"},
        {999'999'999'999u, {2024, 6, 1, 10, 10, 10, 10, 0}, "twelve nines"},
        {1'000'000'000'000u, {2024, 6, 1, 10, 10, 10, 10, 0}, "thirteen digits"},
        {UINT64_MAX, {2024, 6, 1, 10, 10, 10, 10, 0}, "twenty digits"},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char line[kListingLineSize];
        const std::size_t length = FormatListingLine(c.size, c.time, digest, c.name, line);
        EXPECT_EQ(std::string(line, length), Printed(c.size, c.time, digest, c.name));
    }
}

}  // namespace
