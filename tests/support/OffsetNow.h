// The offset of now in a time zone, from the date program: an oracle outside the code under test.
#pragma once

#include <optional>
#include <string>

#include "support/CommandOutput.h"

// The offset east of UTC, in seconds, that `date +%z` gives for now in zone; empty when date
// cannot be run.
inline std::optional<long> OffsetNowFromDate(const std::string& zone) {
    const std::optional<std::string> line = CommandFirstLine("TZ='" + zone + "' date +%z");
    if (!line) return std::nullopt;
    // +hhmm or -hhmm
    const std::string& s = *line;
    if (s.size() < 5 || (s[0] != '+' && s[0] != '-')) return std::nullopt;
    long offset = std::stol(s.substr(1, 2)) * 3600 + std::stol(s.substr(3, 2)) * 60;
    return s[0] == '-' ? -offset : offset;
}
