// What the one-message engine (Ripemd160) shares with the lanes engine (Ripemd160Lanes): the
// initial chaining state, the compression of whole blocks of one message, and the digest and its
// text from a final state. Written once, in Ripemd160.cpp, where the compression is tuned.
#pragma once

#include <cstddef>

#include "platform/win32.h"

inline constexpr DWORD kRipemd160InitialState[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu,
                                                    0x10325476u, 0xC3D2E1F0u};

// Compresses count 64-byte blocks from blocks on into state.
void Ripemd160CompressBlocks(DWORD (&state)[5], const unsigned char* blocks, std::size_t count);

// The digest of a final state (kDigestSize bytes: each word little-endian, h0 first) and its text
// (two uppercase hex digits a byte and a NUL, kDigestTextSize chars).
void Ripemd160WriteDigest(const DWORD (&state)[5], unsigned char* digest, char* text);
