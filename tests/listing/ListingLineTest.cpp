// The listing line: written as printf wrote it, read back into what was written, and nothing else
// taken for a line.
#include "listing/ListingLine.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "support/PseudoRandom.h"
#include "support/Vectors.h"

namespace {

SYSTEMTIME Fields(int year, int month, int day, int hour, int minute, int second) {
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(year);
    t.wMonth = static_cast<WORD>(month);
    t.wDay = static_cast<WORD>(day);
    t.wHour = static_cast<WORD>(hour);
    t.wMinute = static_cast<WORD>(minute);
    t.wSecond = static_cast<WORD>(second);
    return t;
}

std::string Format(FileSize size, const SYSTEMTIME& t, const char* digest, const char* name) {
    char line[kListingLineSize];
    return std::string(line, FormatListingLine(size, t, digest, name, line));
}

// What the listing printed before it had a writer of its own.
std::string Printed(FileSize size, const SYSTEMTIME& t, const char* digest, const char* name) {
    char line[kListingLineSize + 64];
    const int length = std::snprintf(line, sizeof line, VORSUM_SIZE_FORMAT "  %04d-%02d-%02d  %02d:%02d:%02d  %s  %s\n",
                                     static_cast<PrintedSize>(size), t.wYear, t.wMonth, t.wDay, t.wHour,
                                     t.wMinute, t.wSecond, digest, name);
    return std::string(line, static_cast<std::size_t>(length));
}

TEST(ListingLineTest, WorkedLinesByHand) {
    EXPECT_EQ(Format(3, Fields(2026, 12, 22, 3, 33, 26), kDigestOfAbc, "abc"),
              "           3  2026-12-22  03:33:26  8EB208F7E05D987A9B044A8E98C6B087F15A0BFC  abc\n");
    // Twelve digits fill the column; a thirteenth widens it.
    EXPECT_EQ(Format(999'999'999'999, Fields(1601, 1, 1, 0, 0, 0), kDigestOfAbc, "a b"),
              "999999999999  1601-01-01  00:00:00  8EB208F7E05D987A9B044A8E98C6B087F15A0BFC  a b\n");
    // Escapes as PrintableName writes them; a five-digit year as %04d prints it.
    EXPECT_EQ(Format(0, Fields(30828, 9, 14, 2, 48, 5), kDigestOfAbc, "t\tb\\"),
              "           0  30828-09-14  02:48:05  8EB208F7E05D987A9B044A8E98C6B087F15A0BFC  t\\x09b\\\\\n");
}

TEST(ListingLineTest, SameBytesAsPrintf) {
    // Names with nothing to escape: printf's %s then shows them as they are.
    const std::string longName(259, 'n');
    const char* const names[] = {"abc", " lead and trail ", "caf\xC3\xA9", "\x80\xFF", longName.c_str()};
    // The last three: the largest size, and both sides of where a signed 64-bit size would end.
    const std::uint64_t sizes[] = {0, 1, 9, 10, 99'999'999'999, 999'999'999'999, ~FileSize{0},
                                   ~FileSize{0} >> 1, (~FileSize{0} >> 1) + 1};
    for (const auto wide : sizes) {
        const auto size = static_cast<FileSize>(wide);
        for (const char* name : names) {
            const SYSTEMTIME t = Fields(1999, 12, 31, 23, 59, 59);
            EXPECT_EQ(Format(size, t, kDigestOfAbc, name), Printed(size, t, kDigestOfAbc, name)) << size;
        }
    }
    // Any field value a WORD holds, and sizes from every part of the range.
    const std::string bytes = PseudoRandom(6 * 2 * 2000 + 8 * 2000, 20);
    for (int i = 0; i < 2000; ++i) {
        WORD w[6];
        std::memcpy(w, bytes.data() + i * sizeof w, sizeof w);
        std::uint64_t wide;
        std::memcpy(&wide, bytes.data() + 2000 * sizeof w + i * sizeof wide, sizeof wide);
        const auto size = static_cast<FileSize>(wide >> (wide % 64));
        const SYSTEMTIME t = Fields(w[0], w[1], w[2], w[3], w[4], w[5]);
        ASSERT_EQ(Format(size, t, kDigestOfAbc, "x"), Printed(size, t, kDigestOfAbc, "x")) << i;
    }
}

struct RoundTrip {
    FileSize size;
    SYSTEMTIME written;
    const char* digest;
    std::string name;
};

TEST(ListingLineTest, WhatIsWrittenReadsBackEqual) {
    const RoundTrip cases[] = {
        {3, Fields(2026, 12, 22, 3, 33, 26), kDigestOfAbc, "abc"},
        {0, Fields(1601, 1, 1, 0, 0, 0), "0000000000000000000000000000000000000000", "0"},
        {static_cast<FileSize>(~FileSize{0}), Fields(30828, 12, 31, 23, 59, 59), "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", "max"},
        {static_cast<FileSize>(1'000'000'000'000ull), Fields(2024, 2, 29, 12, 0, 0), kDigestOfAbc, "thirteen digits"},
        // Every byte that is escaped, alone and in a run; backslashes that look like escapes.
        {1, Fields(2000, 1, 1, 0, 0, 0), kDigestOfAbc, "\x01\x02\x1F\x7F"},
        {1, Fields(2000, 1, 1, 0, 0, 0), kDigestOfAbc, "line\nfeed\rreturn\ttab"},
        {1, Fields(2000, 1, 1, 0, 0, 0), kDigestOfAbc, "\\"},
        {1, Fields(2000, 1, 1, 0, 0, 0), kDigestOfAbc, "\\x41\\\\x0A"},
        {1, Fields(2000, 1, 1, 0, 0, 0), kDigestOfAbc, "ends in a blank "},
        {1, Fields(2000, 1, 1, 0, 0, 0), kDigestOfAbc, "  two blanks first"},
        {1, Fields(2000, 1, 1, 0, 0, 0), kDigestOfAbc, "       7  2000-01-01  00:00:00  looks like a line"},
        // UTF-8 and bytes that are not UTF-8, untouched.
        {1, Fields(2000, 1, 1, 0, 0, 0), kDigestOfAbc, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt"},
        {1, Fields(2000, 1, 1, 0, 0, 0), kDigestOfAbc, "\x80\xC0\xFF"},
        // The longest names: 259 bytes, plain and all escaped.
        {1, Fields(2000, 1, 1, 0, 0, 0), kDigestOfAbc, std::string(259, 'L')},
        {1, Fields(2000, 1, 1, 0, 0, 0), kDigestOfAbc, std::string(259, '\x1B')},
        {1, Fields(2000, 1, 1, 0, 0, 0), kDigestOfAbc, std::string(259, '\\')},
    };
    for (const auto& c : cases) {
        const std::string line = Format(c.size, c.written, c.digest, c.name.c_str());
        ASSERT_EQ(line.back(), '\n');
        {
            const std::string text = line.substr(0, line.size() - 1);
            ListingRecord record{};
            ASSERT_TRUE(ParseListingLine(text.data(), text.size(), record)) << text;
            EXPECT_EQ(record.size, c.size) << text;
            EXPECT_EQ(record.written.wYear, c.written.wYear) << text;
            EXPECT_EQ(record.written.wMonth, c.written.wMonth) << text;
            EXPECT_EQ(record.written.wDay, c.written.wDay) << text;
            EXPECT_EQ(record.written.wHour, c.written.wHour) << text;
            EXPECT_EQ(record.written.wMinute, c.written.wMinute) << text;
            EXPECT_EQ(record.written.wSecond, c.written.wSecond) << text;
            EXPECT_STREQ(record.digestText, c.digest) << text;
            EXPECT_EQ(std::string(record.name), c.name) << text;
        }
    }
}

// A good line, then one change each that the writer never makes.
const char kGood[] = "           3  2026-12-22  03:33:26  8EB208F7E05D987A9B044A8E98C6B087F15A0BFC  abc";

TEST(ListingLineTest, GoodLineReads) {
    ListingRecord record{};
    EXPECT_TRUE(ParseListingLine(kGood, std::strlen(kGood), record));
}

TEST(ListingLineTest, AnythingElseIsNoListingLine) {
    const std::string digest = kDigestOfAbc;
    const std::string tail = "  2026-12-22  03:33:26  " + digest + "  abc";
    const std::string head = "           3  ";
    const std::string rest = "  " + digest + "  abc";
    const std::string bad[] = {
        "",
        " ",
        // The size column: short or long padding, none, leading zero or plus, a sign, letters,
        // a tab for the blanks, past the build's range.
        "          3" + tail,
        "            3" + tail,
        "3" + tail,
        "          03" + tail,
        "          +3" + tail,
        "           -" + tail,
        "          3a" + tail,
        " 0123456789012" + tail,
        "\t          3" + tail,
        "                    " + tail.substr(2),
        "123456789012345678901234567890" + tail,
        // The blanks between fields: one, three, a tab.
        "           3 2026-12-22  03:33:26  " + digest + "  abc",
        "           3   2026-12-22  03:33:26  " + digest + "  abc",
        "           3  2026-12-22 03:33:26  " + digest + "  abc",
        "           3  2026-12-22  03:33:26 " + digest + "  abc",
        "           3  2026-12-22  03:33:26  " + digest + " abc",
        "           3\t2026-12-22  03:33:26  " + digest + "  abc",
        // Dates and times that are no calendar time, or outside what a FILETIME reaches.
        head + "2026-13-22  03:33:26" + rest,
        head + "2026-00-22  03:33:26" + rest,
        head + "2026-12-00  03:33:26" + rest,
        head + "2026-12-32  03:33:26" + rest,
        head + "2023-02-29  03:33:26" + rest,
        head + "2026-04-31  03:33:26" + rest,
        head + "1600-12-31  23:59:59" + rest,
        head + "30829-01-01  00:00:00" + rest,
        head + "02026-12-22  03:33:26" + rest,
        head + "226-12-22  03:33:26" + rest,
        head + "2026-1-22  03:33:26" + rest,
        head + "2026/12/22  03:33:26" + rest,
        head + "2026-12-22  24:00:00" + rest,
        head + "2026-12-22  03:60:26" + rest,
        head + "2026-12-22  03:33:60" + rest,
        head + "2026-12-22  3:33:26" + rest,
        head + "2026-12-22  03-33-26" + rest,
        // The digest: lower case, short, long, not hex.
        head + "2026-12-22  03:33:26  8eb208f7e05d987a9b044a8e98c6b087f15a0bfc  abc",
        head + "2026-12-22  03:33:26  " + digest.substr(1) + "  abc",
        head + "2026-12-22  03:33:26  " + digest + "0  abc",
        head + "2026-12-22  03:33:26  " + digest.substr(1) + "G  abc",
        // The name: none, raw control bytes, a lone or trailing backslash, escapes the writer
        // never makes, a NUL, one byte too long once the escapes are undone.
        head + "2026-12-22  03:33:26  " + digest + "  ",
        head + "2026-12-22  03:33:26  " + digest,
        head + "2026-12-22  03:33:26  " + digest + "  a\tb",
        head + "2026-12-22  03:33:26  " + digest + "  a\rb",
        head + "2026-12-22  03:33:26  " + digest + "  a\x7F",
        head + "2026-12-22  03:33:26  " + digest + "  a\\b",
        head + "2026-12-22  03:33:26  " + digest + "  a\\",
        head + "2026-12-22  03:33:26  " + digest + "  \\x41",
        head + "2026-12-22  03:33:26  " + digest + "  \\x5C",
        head + "2026-12-22  03:33:26  " + digest + "  \\x00",
        head + "2026-12-22  03:33:26  " + digest + "  \\x0a",
        head + "2026-12-22  03:33:26  " + digest + "  \\x0",
        head + "2026-12-22  03:33:26  " + digest + "  \\X0A",
        head + "2026-12-22  03:33:26  " + digest + "  \\x80",
        head + "2026-12-22  03:33:26  " + digest + "  a" + std::string(1, '\0') + "b",
        head + "2026-12-22  03:33:26  " + digest + "  " + std::string(260, 'L'),
        head + "2026-12-22  03:33:26  " + digest + "  " + std::string(258, 'L') + "\\x01\\x01",
    };
    for (const auto& text : bad) {
        ListingRecord record{};
        EXPECT_FALSE(ParseListingLine(text.data(), text.size(), record)) << "\"" << text << "\"";
    }
}

}  // namespace
