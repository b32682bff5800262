// RIPEMD-160 digests of every file of a tree, worked out by `rhash --ripemd160 -r`, run as a black
// box on the host: it follows links to files, never links to directories, as the tool should.
#pragma once

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "support/CommandOutput.h"

// Each file below where/tree by its path below tree (components joined by '/'), with its digest
// in uppercase; empty with why set when rhash cannot serve. Names with a backslash or a line end,
// which rhash escapes, are not for this oracle.
inline std::map<std::string, std::string> RhashDigests(const std::filesystem::path& where, const std::string& tree,
                                                       std::string& why) {
    if (std::system("command -v rhash >/dev/null 2>&1") != 0) {
        why = "rhash not found on PATH: cannot cross-check against `rhash --ripemd160 -r`";
        return {};
    }
    const std::string command = "cd '" + where.string() + "' && rhash --ripemd160 -r '" + tree + "' 2>&1";
    const std::optional<std::string> output = CommandOutput(command);
    if (!output) {
        why = "rhash failed: " + command;
        return {};
    }
    // Each line is "<40 hex digits>  tree/<path>".
    std::map<std::string, std::string> digests;
    const std::string prefix = tree + "/";
    std::size_t start = 0;
    while (start < output->size()) {
        std::size_t end = output->find('\n', start);
        if (end == std::string::npos) end = output->size();
        const std::string line = output->substr(start, end - start);
        start = end + 1;
        if (line.size() < 42 + prefix.size() || line.compare(40, 2, "  ") != 0 ||
            line.compare(42, prefix.size(), prefix) != 0) {
            why = "rhash printed a line of another form: " + line;
            return {};
        }
        std::string digest = line.substr(0, 40);
        for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        digests[line.substr(42 + prefix.size())] = digest;
    }
    return digests;
}
