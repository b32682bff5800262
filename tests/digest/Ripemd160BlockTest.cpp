#include "digest/Ripemd160.h"
#include "digest/Ripemd160Block.h"

#include <cstddef>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "support/Vectors.h"

namespace {

// The message padded by hand: the 0x80 byte, zeros, and the length in bits, low byte first, to
// whole blocks.
std::string Padded(const std::string& message) {
    std::string padded = message + '\x80';
    while (padded.size() % 64 != 56) padded += '\0';
    std::uint64_t bits = std::uint64_t{message.size()} * 8;
    for (int i = 0; i < 8; ++i, bits >>= 8) padded += static_cast<char>(bits & 0xFF);
    return padded;
}

std::string CompressedDigest(const std::string& message) {
    const std::string padded = Padded(message);
    DWORD state[5];
    std::memcpy(state, kRipemd160InitialState, sizeof state);
    Ripemd160CompressBlocks(state, reinterpret_cast<const unsigned char*>(padded.data()), padded.size() / 64);
    unsigned char digest[kDigestSize];
    char text[kDigestTextSize];
    Ripemd160WriteDigest(state, digest, text);
    return text;
}

}  // namespace

// The compression both engines run, from the initial state they share, over every published
// vector padded by hand, all its blocks in one call; the text as the digest writer gives it.
TEST(Ripemd160BlockTest, PublishedVectorsThroughTheSharedCompression) {
    for (const PublishedVector& v : kPublishedVectors) {
        std::string message;
        for (int i = 0; i < v.repeat; ++i) message += v.piece;
        EXPECT_EQ(CompressedDigest(message), v.expected) << v.repeat << " x \"" << v.piece << "\"";
    }
}

// Blocks compressed one call at a time give what one call over all of them gives.
TEST(Ripemd160BlockTest, BlocksInSeveralCallsAsInOne) {
    const std::string padded = Padded(std::string(1000, 'a'));
    DWORD state[5];
    std::memcpy(state, kRipemd160InitialState, sizeof state);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(padded.data());
    Ripemd160CompressBlocks(state, bytes, 0);
    EXPECT_EQ(0, std::memcmp(state, kRipemd160InitialState, sizeof state)) << "no blocks change nothing";
    for (std::size_t b = 0; b < padded.size() / 64; ++b) Ripemd160CompressBlocks(state, bytes + 64 * b, 1);
    unsigned char digest[kDigestSize];
    char text[kDigestTextSize];
    Ripemd160WriteDigest(state, digest, text);
    EXPECT_EQ(std::string(text), CompressedDigest(std::string(1000, 'a')));
}

// The digest's bytes are each state word little-endian, h0 first, and its text two uppercase hex
// digits a byte, leading zeros kept.
TEST(Ripemd160BlockTest, DigestBytesAndText) {
    const DWORD state[5] = {0x04030201u, 0x0A0B0C0Du, 0x00000000u, 0xFFFFFFFFu, 0x80F0E0D0u};
    const unsigned char bytes[kDigestSize] = {0x01, 0x02, 0x03, 0x04, 0x0D, 0x0C, 0x0B, 0x0A, 0, 0,
                                              0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xD0, 0xE0, 0xF0, 0x80};
    unsigned char digest[kDigestSize];
    char text[kDigestTextSize + 1];
    std::memset(text, '#', sizeof text);
    Ripemd160WriteDigest(state, digest, text);
    EXPECT_EQ(0, std::memcmp(digest, bytes, sizeof bytes));
    EXPECT_STREQ(text, "010203040D0C0B0A00000000FFFFFFFFD0E0F080");
    EXPECT_EQ(text[kDigestTextSize], '#');
}
