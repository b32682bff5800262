// Fixed pseudo-random bytes (xorshift32): long inputs that need no stored files, the same on every
// run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline std::string PseudoRandom(std::size_t length, std::uint32_t seed) {
    std::uint32_t x = seed * 2654435761u + 1u;
    std::string bytes(length, '\0');
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x >> 24);
    }
    return bytes;
}
