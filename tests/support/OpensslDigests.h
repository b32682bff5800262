// RIPEMD-160 digests worked out by `openssl dgst -ripemd160`, run as a black box on the host.
#pragma once

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "support/CommandOutput.h"

// The uppercase digest of each message, in order; empty with why set when openssl cannot serve.
std::vector<std::string> OpensslDigests(const std::vector<std::string>& messages, std::string& why);

// The uppercase digest of one file; empty when openssl cannot give it.
inline std::optional<std::string> OpensslDigestOfFile(const std::string& path) {
    const std::optional<std::string> line = CommandFirstLine("openssl dgst -ripemd160 -r '" + path + "' 2>/dev/null");
    if (!line || line->size() < 40) return std::nullopt;
    std::string digest = line->substr(0, 40);
    for (char& c : digest) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return digest;
}
