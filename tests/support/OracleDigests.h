// The RIPEMD-160 engines' oracle: openssl's digests of the oracle messages (OracleMessages.h).
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/OpensslDigests.h"

// The digests openssl gives for the oracle messages. Natively openssl runs now; the Windows build
// cannot start a host program, so the build runs it on the host and names the result in
// VORSUM_RIPEMD160_ORACLE: one digest a line, or "unavailable: " and the reason.
inline std::vector<std::string> OracleDigests(const std::vector<std::string>& messages,
                                              std::string& why) {
    const char* file = std::getenv("VORSUM_RIPEMD160_ORACLE");
#ifdef _WIN32
    if (file == nullptr) {
        why = "VORSUM_RIPEMD160_ORACLE is not set: run under the build tree's ctest, whose build "
              "asks the host's openssl";
        return {};
    }
    (void)messages;
#else
    if (file == nullptr) return OpensslDigests(messages, why);
#endif
    std::ifstream in(file);
    if (!in) {
        why = std::string("cannot read ") + file + ", the host's openssl digests (build the tree first)";
        return {};
    }
    std::vector<std::string> digests;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("unavailable: ", 0) == 0) {
            why = "on the host, at build time: " + line.substr(13);
            return {};
        }
        digests.push_back(line);
    }
    return digests;
}
