// The offset of now in a time zone, from the date program: an oracle outside the code under test.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

// The offset east of UTC, in seconds, that `date +%z` gives for now in zone; empty when date
// cannot be run.
inline std::optional<long> OffsetNowFromDate(const std::string& zone) {
    std::string command = "TZ='" + zone + "' date +%z";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    char text[16] = {};
    bool read = std::fgets(text, sizeof text, pipe) != nullptr;
    if (pclose(pipe) != 0 || !read) return std::nullopt;
    // +hhmm or -hhmm
    std::string s(text);
    if (s.size() < 5 || (s[0] != '+' && s[0] != '-')) return std::nullopt;
    long offset = std::stol(s.substr(1, 2)) * 3600 + std::stol(s.substr(3, 2)) * 60;
    return s[0] == '-' ? -offset : offset;
}
