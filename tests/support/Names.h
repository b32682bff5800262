// Names and patterns the tests make by rule.
#pragma once

#include <cstddef>
#include <string>

// prefix followed by n in decimal: names for many files. (Built by appending: g++ 12 warns falsely
// on "literal" + std::string.)
inline std::string Numbered(const std::string& prefix, std::size_t n) {
    std::string name = prefix;
    name += std::to_string(n);
    return name;
}

// A pattern of exactly length characters: head, then "./" steps (and one "/" more when the count
// is odd), then tail; it names the same files as head + tail.
inline std::string PatternOfLength(const std::string& head, const std::string& tail, std::size_t length) {
    std::string pad;
    while (head.size() + pad.size() + tail.size() + 2 <= length) pad += "./";
    if (head.size() + pad.size() + tail.size() < length) pad += "/";
    return head + pad + tail;
}
