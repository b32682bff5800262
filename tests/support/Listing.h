// Splits the tool's standard output into listing lines and checks the form of each.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ListingLine {
    std::string text;      // the whole line, without its line end
    std::string sizeText;  // the size column as printed, blanks included
    std::uint64_t size;
    std::string date;      // yyyy-mm-dd
    std::string time;      // hh:mm:ss
    std::string digest;    // 40 uppercase hex digits
    std::string name;      // as printed, escapes included
};

// Every line of out, each ending in eol; a line that is not of the listing's form, or output that
// does not end in a line end, is a test failure.
std::vector<ListingLine> ParseListing(const std::string& out, const std::string& eol);
// The same with the line end of the build under test (RunTool's Eol).
std::vector<ListingLine> ParseListing(const std::string& out);

// The name column of every line, in order.
std::vector<std::string> ListedNames(const std::string& out, const std::string& eol);
std::vector<std::string> ListedNames(const std::string& out);
