// The progress line's text: figures worked out by hand.
#include "walk/ProgressText.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace {

// All 64 bits set, 2^64 - 1: the largest input the formatters can get, so it gives the longest
// count and takes sizes and rates to their upper ends.
constexpr std::uint64_t kMost = ~std::uint64_t{0};

// The buffer starts uninitialised and std::string(out) stops at the first NUL, so comparing
// lengths catches a missing terminator as well as a returned length that counts it. EXPECT rather
// than ASSERT, since ASSERT needs a function returning void.
std::string Count(std::uint64_t n) {
    char out[kFigureTextSize];
    const int length = FormatCount(n, out);
    EXPECT_EQ(length, static_cast<int>(std::string(out).size()));
    return out;
}

std::string Size(std::uint64_t bytes) {
    char out[kFigureTextSize];
    const int length = FormatSize(bytes, out);
    EXPECT_EQ(length, static_cast<int>(std::string(out).size()));
    return out;
}

// With 0 milliseconds the text is empty, and the length check then demands a return of 0.
std::string Rate(std::uint64_t bytes, std::uint64_t milliseconds) {
    char out[kFigureTextSize];
    const int length = FormatRate(bytes, milliseconds, out);
    EXPECT_EQ(length, static_cast<int>(std::string(out).size()));
    return out;
}

// Width counts bytes, not characters. The result may come out shorter than width, never longer,
// because a cut inside a UTF-8 character moves to its edge.
std::string Cut(const char* name, int width) {
    char out[kProgressTextSize + 1];
    const int length = CutName(name, width, out);
    EXPECT_EQ(length, static_cast<int>(std::string(out).size()));
    EXPECT_LE(length, width);
    return out;
}

TEST(ProgressTextTest, CountsHaveACommaBetweenThousands) {
    // The largest count takes 20 digits and 6 commas, so a figure buffer must hold at least 27
    // characters with the terminator.
    const struct {
        std::uint64_t n;
        const char* text;
    } cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {12345, "12,345"},
        {999999, "999,999"},
        {1234567, "1,234,567"},
        {kMost, "18,446,744,073,709,551,615"},
    };
    for (const auto& c : cases) EXPECT_EQ(Count(c.n), c.text) << c.n;
}

TEST(ProgressTextTest, SizesAreInBinaryUnitsWithOneDecimal) {
    // Plain bytes have no decimal. Rounding can change the unit: 1048575 would otherwise read
    // 1024.0 KiB. The exact tie at 41.25 tells half up from the half-to-even of a usual printf,
    // which gives 41.2.
    const struct {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KiB"},
        {1075, "1.0 KiB"},       // 1.0498
        {1076, "1.1 KiB"},       // 1.0508
        {1536, "1.5 KiB"},
        {1048575, "1.0 MiB"},    // 1023.999 KiB rounds up into the next unit
        {44238163558, "41.2 GiB"},
        {44291850240, "41.3 GiB"},  // 41.25 exactly: half up
        {std::uint64_t{5} << 40, "5.0 TiB"},
        {kMost, "16.0 EiB"},
    };
    for (const auto& c : cases) EXPECT_EQ(Size(c.bytes), c.text) << c.bytes;
}

TEST(ProgressTextTest, RatesAreInDecimalUnitsToThreeFigures) {
    // A figure below 10 keeps one decimal, a larger one has none. Units are 1024 apart but change
    // from 1000 on, so no more than three digits show until TiB, the last unit, where 2000 stays.
    // The last row would pass 2^64 bytes per second and stops there: 2^64 / 2^40 = 16777216.
    const struct {
        std::uint64_t bytes;
        std::uint64_t milliseconds;
        const char* text;
    } cases[] = {
        {5, 0, ""},  // no time yet: no rate
        {500, 1000, "500 B/s"},
        {999, 1000, "999 B/s"},
        {1000, 1000, "1.0 KiB/s"},            // 0.98 KiB/s: a new unit from 1000 on
        {1024, 1000, "1.0 KiB/s"},
        {850'000, 1000, "830 KiB/s"},         // 830.08
        {1'048'576, 1000, "1.0 MiB/s"},
        {522'190'848, 1000, "498 MiB/s"},     // 498 x 2^20
        {5'221'908'480, 10'000, "498 MiB/s"},
        {8'388'608, 1200, "6.7 MiB/s"},       // 6,990,506 B/s
        {10'443'000, 1000, "10 MiB/s"},       // 9.96 rounds to 10
        {1'047'946'854, 1000, "999 MiB/s"},   // 999.4
        {1'048'156'570, 1000, "1.0 GiB/s"},   // 999.6 rounds into the next unit
        {1'342'177'280, 1000, "1.3 GiB/s"},   // 1.25: half up
        {2'199'023'255'552'000, 1000, "2000 TiB/s"},
        {kMost, 1, "16777216 TiB/s"},         // past 64 bits per second: the most there is
    };
    for (const auto& c : cases) EXPECT_EQ(Rate(c.bytes, c.milliseconds), c.text) << c.bytes << " in " << c.milliseconds;
}

TEST(ProgressTextTest, NamesAreCutInTheMiddleToTheWidth) {
    // The dots take three bytes and the rest is split. Width 10 leaves 7: 3 in front, 4 behind.
    // Width 4 leaves 1, not enough for both ends, so nothing is shown. In the two-byte name at
    // width 10, the 3 front bytes would split the second character, so 2 are kept and the result
    // has 9 bytes.
    const struct {
        const char* name;
        int width;
        const char* text;
    } cases[] = {
        {"big.iso", 20, "big.iso"},
        {"abcdefghij", 10, "abcdefghij"},
        {"abcdefghijk", 10, "abc...hijk"},  // the end keeps the larger half
        {"abcdefghijk", 5, "a...k"},
        {"abcdefghijk", 4, ""},             // too narrow for any of it
        // "ééééé.iso": the cut moves off the middle of a two-byte character at either side.
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9.iso", 10, "\xC3\xA9....iso"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9.iso", 11, "\xC3\xA9\xC3\xA9....iso"},
    };
    for (const auto& c : cases) EXPECT_EQ(Cut(c.name, c.width), c.text) << c.name << " in " << c.width;
}

TEST(ProgressTextTest, TheLineFitsTheTerminalLeavingItsLastColumnFree) {
    // 41.2 GiB in 88.8 s: 498,177,517 B/s, 475.1 MiB/s.
    const ProgressFigures big{"vorsum", 12345, 44238163558, 88800, "big.iso", 48, 100};
    // A null name stands for no large file under way: neither name nor percentage is shown.
    const ProgressFigures between{"vorsum", 12345, 44238163558, 88800, nullptr, 0, 0};
    const ProgressFigures one{"vorcheck", 1, 2048, 1000, nullptr, 0, 0};
    const ProgressFigures half{"vorsum", 3, 3 << 20, 1000, "big.iso", std::uint64_t{1} << 39,
                               std::uint64_t{1} << 40};
    // Parts go in a fixed order as columns shrink: the name is cut, then dropped with its
    // percentage, then the rate, the size and the program's name. The full line has 54 characters,
    // so it needs 55 columns. At 54 the name gets 6 bytes, "b...so"; at 51 only 3 would be left,
    // below the 5 a cut needs.
    const struct {
        const ProgressFigures* figures;
        int columns;
        const char* text;
    } cases[] = {
        {&big, 80, "vorsum: 12,345 files, 41.2 GiB, 475 MiB/s  big.iso 48%"},
        {&big, 55, "vorsum: 12,345 files, 41.2 GiB, 475 MiB/s  big.iso 48%"},
        {&big, 54, "vorsum: 12,345 files, 41.2 GiB, 475 MiB/s  b...so 48%"},
        {&big, 51, "vorsum: 12,345 files, 41.2 GiB, 475 MiB/s"},  // no room for a cut name
        {&big, 42, "vorsum: 12,345 files, 41.2 GiB, 475 MiB/s"},
        {&big, 41, "vorsum: 12,345 files, 41.2 GiB"},
        {&big, 30, "vorsum: 12,345 files"},
        {&big, 20, "12,345 files"},  // too narrow for the program's name
        {&big, 13, "12,345 files"},
        {&big, 12, ""},
        {&big, 1, ""},
        {&big, 0, ""},
        {&between, 80, "vorsum: 12,345 files, 41.2 GiB, 475 MiB/s"},
        {&one, 80, "vorcheck: 1 file, 2.0 KiB, 2.0 KiB/s"},
        {&half, 80, "vorsum: 3 files, 3.0 MiB, 3.0 MiB/s  big.iso 50%"},
    };
    for (const auto& c : cases) {
        // Left uninitialised, so the rows expecting "" also show that a terminator is written when
        // nothing fits.
        char text[kProgressTextSize];
        const int length = FormatProgress(*c.figures, c.columns, text);
        EXPECT_EQ(std::string(text), c.text) << c.columns << " columns";
        EXPECT_EQ(length, static_cast<int>(std::string(text).size()));
    }
}

TEST(ProgressTextTest, AWideTerminalGetsALineOfAtMostTheWidestColumns) {
    std::string name(1000, 'n');
    const ProgressFigures figures{"vorsum", 1, 1, 1000, name.c_str(), 1, 2};
    char text[kProgressTextSize];
    const int length = FormatProgress(figures, 5000, text);
    // The line is capped by kProgressColumns, not by the 5000 columns given, which keeps it within
    // the fixed buffer.
    EXPECT_EQ(length, kProgressColumns - 1);
    EXPECT_NE(std::string(text).find("..."), std::string::npos);
    // The end of the cut name and the percentage survive the cap. A length under 5 would wrap the
    // subtraction and make substr throw.
    EXPECT_EQ(std::string(text).substr(static_cast<std::size_t>(length) - 5), "n 50%");
}

}  // namespace
