#include "support/Listing.h"

#include <regex>

#include <gtest/gtest.h>

#include "support/RunTool.h"

std::vector<ListingLine> ParseListing(const std::string& out, const std::string& eol) {
    // size (at least 12 columns, right-aligned), date, time, digest, name; two blanks between.
    static const std::regex line(
        "( *([0-9]+))  ([0-9]{4}-(0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01]))  "
        "(([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9])  ([0-9A-F]{40})  ([^\\x00-\\x1f\\x7f]+)");
    std::vector<ListingLine> lines;
    if (out.empty()) return lines;
    EXPECT_TRUE(out.size() >= eol.size() && out.compare(out.size() - eol.size(), eol.size(), eol) == 0)
        << "output does not end with a line end: " << out;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find(eol, start);
        if (end == std::string::npos) end = out.size();
        std::string text = out.substr(start, end - start);
        start = end + eol.size();
        std::smatch m;
        if (!std::regex_match(text, m, line)) {
            ADD_FAILURE() << "not a listing line: \"" << text << "\"";
            continue;
        }
        ListingLine l{text, m[1], std::stoull(m[2]), m[3], m[6], m[8], m[9]};
        EXPECT_GE(l.sizeText.size(), 12u) << text;
        if (l.sizeText.size() > 12) {
            EXPECT_NE(l.sizeText[0], ' ') << "padded past 12 columns: " << text;
        }
        EXPECT_TRUE(m[2].length() == 1 || m[2].str()[0] != '0') << "leading zero: " << text;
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
