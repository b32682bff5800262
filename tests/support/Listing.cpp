/*
 * Turns the tool's printed listing into ListingLine records and reports departures from the form
 * as test failures. ParseListing cuts the output at the line ends and hands each piece to
 * SplitLine, which finds the fields by their offsets from the end of the size column. ParseListing
 * then checks the size's padding and leading zeros, and ListedNames keeps just the names from its
 * result.
 */
#include "support/Listing.h"

#include <cstddef>

#include <gtest/gtest.h>

#include "support/RunTool.h"

namespace {

// The length test comes first, so text too short for the field is a mismatch and nothing past its
// end is read.
bool Digits(const std::string& text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) return false;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

// The two-digit number at at, which Digits has checked.
int TwoDigits(const std::string& text, std::size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); }

// A line of the listing's form: the size (at least 12 columns, right-aligned), date, time, digest
// and name, two blanks between each; the line split into its fields, or false. Written out rather
// than as a std::regex, whose library code draws -Wmaybe-uninitialized from GCC in the sanitizer
// builds.
bool SplitLine(const std::string& text, ListingLine& line) {
    std::size_t at = text.find_first_not_of(' ');
    if (at == std::string::npos) return false;
    const std::size_t digitsStart = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == digitsStart) return false;
    const std::size_t sizeEnd = at;
    // "  yyyy-mm-dd  hh:mm:ss  " and 40 digits, then "  " and a name of at least one character.
    constexpr std::size_t kFixed = 2 + 10 + 2 + 8 + 2 + 40 + 2;
    // kFixed is 66, so a line with a 12-column size needs at least 12 + 66 + 1 = 79 characters.
    // Past this test the offsets below stay within text: for that size, date is 14, time 26,
    // digest 36 and name 78.
    if (text.size() < sizeEnd + kFixed + 1) return false;
    const std::size_t date = sizeEnd + 2;
    const std::size_t time = date + 12;
    const std::size_t digest = time + 10;
    const std::size_t name = digest + 42;
    const auto blanks = [&](std::size_t where) { return text[where] == ' ' && text[where + 1] == ' '; };
    if (!blanks(sizeEnd) || !blanks(date + 10) || !blanks(time + 8) || !blanks(digest + 40)) return false;
    if (!Digits(text, date, 4) || text[date + 4] != '-' || !Digits(text, date + 5, 2) || text[date + 7] != '-' ||
        !Digits(text, date + 8, 2)) {
        return false;
    }
    const int month = TwoDigits(text, date + 5);
    const int day = TwoDigits(text, date + 8);
    // The day is held to 31 whatever the month, so 02-31 passes.
    if (month < 1 || month > 12 || day < 1 || day > 31) return false;
    if (!Digits(text, time, 2) || text[time + 2] != ':' || !Digits(text, time + 3, 2) || text[time + 5] != ':' ||
        !Digits(text, time + 6, 2)) {
        return false;
    }
    if (TwoDigits(text, time) > 23 || TwoDigits(text, time + 3) > 59 || TwoDigits(text, time + 6) > 59) return false;
    for (std::size_t i = digest; i < digest + 40; ++i) {
        const char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    for (std::size_t i = name; i < text.size(); ++i) {
        // As unsigned char, bytes from 0x80 on, as in UTF-8 names, pass; where char is signed they
        // would compare as negative and be refused.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) return false;
    }
    const std::string digits = text.substr(digitsStart, sizeEnd - digitsStart);
    line = ListingLine{text, text.substr(0, sizeEnd), std::stoull(digits), text.substr(date, 10),
                       text.substr(time, 8), text.substr(digest, 40), text.substr(name)};
    return true;
}

}  // namespace

// eol must not be empty, since the scan moves on by its length. Failures are recorded without
// stopping, so the result holds just the lines that split.
std::vector<ListingLine> ParseListing(const std::string& out, const std::string& eol) {
    std::vector<ListingLine> lines;
    if (out.empty()) return lines;
    EXPECT_TRUE(out.size() >= eol.size() && out.compare(out.size() - eol.size(), eol.size(), eol) == 0)
        << "output does not end with a line end: " << out;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find(eol, start);
        // Without a final line end the rest is still parsed as a line, and start then lands past
        // the end of out.
        if (end == std::string::npos) end = out.size();
        std::string text = out.substr(start, end - start);
        start = end + eol.size();
        ListingLine l;
        if (!SplitLine(text, l)) {
            ADD_FAILURE() << "not a listing line: \"" << text << "\"";
            continue;
        }
        EXPECT_GE(l.sizeText.size(), 12u) << text;
        if (l.sizeText.size() > 12) {
            EXPECT_NE(l.sizeText[0], ' ') << "padded past 12 columns: " << text;
        }
        // SplitLine has made sure of a digit here. A lone 0 gives 1 and passes; a padded 042 gives
        // 3 and fails on its first digit.
        const std::size_t digits = l.sizeText.size() - l.sizeText.find_first_not_of(' ');
        EXPECT_TRUE(digits == 1 || l.sizeText[l.sizeText.size() - digits] != '0') << "leading zero: " << text;
        lines.push_back(l);
    }
    return lines;
}

std::vector<ListingLine> ParseListing(const std::string& out) { return ParseListing(out, Eol()); }

std::vector<std::string> ListedNames(const std::string& out, const std::string& eol) {
    std::vector<std::string> names;
    for (const auto& l : ParseListing(out, eol)) names.push_back(l.name);
    return names;
}

std::vector<std::string> ListedNames(const std::string& out) { return ListedNames(out, Eol()); }
