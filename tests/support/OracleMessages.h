// The messages the RIPEMD-160 engine is checked on against openssl: every length from 0 to 300,
// so the final block falls each way several times over, and a few large buffers with each kind of
// tail. The Windows build's check gets their digests from a host program built on this list too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/PseudoRandom.h"

inline std::vector<std::string> OracleMessages() {
    std::vector<std::string> messages;
    for (std::size_t length = 0; length <= 300; ++length) {
        messages.push_back(PseudoRandom(length, static_cast<std::uint32_t>(length)));
    }
    for (std::size_t length : {std::size_t{64} * 1024 + 55, std::size_t{1} << 20,
                               (std::size_t{1} << 20) + 17, std::size_t{3} * (1 << 20) + 63}) {
        messages.push_back(PseudoRandom(length, static_cast<std::uint32_t>(length)));
    }
    return messages;
}
