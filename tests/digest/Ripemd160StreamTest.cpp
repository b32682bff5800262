// The streaming form: a message fed in pieces, however it is cut, digests as it does in one call
// and as the published vectors (or openssl) say.
#include "digest/Ripemd160.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

const unsigned char* Bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

std::string OneCall(const std::string& message) {
    Ripemd160 engine;
    unsigned char digest[kDigestSize];
    char text[kDigestTextSize];
    engine.Digest(Bytes(message), message.size(), digest, text);
    return text;
}

// The message fed in pieces of the given lengths, taken in turn over and over until the message
// is used up; the last piece is cut to what is left.
std::string Fed(Ripemd160& engine, const std::string& message, const std::vector<std::size_t>& pieces) {
    engine.Begin();
    std::size_t done = 0;
    for (std::size_t i = 0; done < message.size(); i = (i + 1) % pieces.size()) {
        const std::size_t length = std::min(pieces[i], message.size() - done);
        engine.Feed(Bytes(message) + done, length);
        done += length;
    }
    unsigned char digest[kDigestSize];
    char text[kDigestTextSize];
    engine.End(digest, text);
    return text;
}

std::string Fed(const std::string& message, const std::vector<std::size_t>& pieces) {
    Ripemd160 engine;
    return Fed(engine, message, pieces);
}

std::string Repeated(const std::string& piece, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += piece;
    return s;
}

}  // namespace

// 80 bytes, one block edge inside: cut at every pair of points i <= j, which includes every cut in
// two and every empty piece.
TEST(Ripemd160StreamTest, EveryCutInThreeOfAMessageOverABlockEdge) {
    const std::string message = Repeated("1234567890", 8);
    const char* published = "9B752E45573D4B39F4DBD3323CAB82BF63326BFB";
    ASSERT_EQ(OneCall(message), published);
    Ripemd160 engine;
    for (std::size_t i = 0; i <= message.size(); ++i) {
        for (std::size_t j = i; j <= message.size(); ++j) {
            SCOPED_TRACE("cut at " + std::to_string(i) + " and " + std::to_string(j));
            engine.Begin();
            engine.Feed(Bytes(message), i);
            engine.Feed(Bytes(message) + i, j - i);
            engine.Feed(Bytes(message) + j, message.size() - j);
            unsigned char digest[kDigestSize];
            char text[kDigestTextSize];
            engine.End(digest, text);
            ASSERT_STREQ(text, published);
        }
    }
}

// A million "a" (15,625 blocks) fed in pieces of the lengths in each row, taken in turn: pieces that
// end on, just before and just after block edges, pieces inside one block, pieces that span many,
// and empty ones. The final block is 64 bytes of padding only, after 1,000,000 % 64 = 0.
TEST(Ripemd160StreamTest, PiecesAcrossBlockEdgesOfALongMessage) {
    const std::string message(1000000, 'a');
    const std::string published = "52783243C1697BDBE16D37F97F68F08325DC1528";
    ASSERT_EQ(OneCall(message), published);
    // Column: the lengths of the pieces, in turn.
    const std::vector<std::vector<std::size_t>> rows = {
        {1},           {55},          {56},        {63},        {64},     {65},
        {127},         {128},         {129},       {1, 63},     {63, 1},  {65, 63},
        {0, 64, 0, 1}, {55, 9, 0, 7}, {4096 + 1},  {64 * 1000}, {999999}, {1000000},
        {3, 500, 7000, 64, 61},
    };
    Ripemd160 reused;
    for (const auto& pieces : rows) {
        std::string name;
        for (std::size_t length : pieces) name += std::to_string(length) + " ";
        SCOPED_TRACE("pieces of " + name);
        EXPECT_EQ(Fed(message, pieces), published);
        EXPECT_EQ(Fed(reused, message, pieces), published) << "the same object again";
    }
}

// The final block falls differently by length: 55 leaves room for the length, 56 to 63 need a
// block more, 64 ends a block. Each is cut once just inside its first block's last bytes and once
// byte by byte, and compared with its published digest.
TEST(Ripemd160StreamTest, TheFinalBlockAfterPieces) {
    // Columns: message, its published digest.
    struct Case {
        std::string message;
        const char* published;
    };
    const Case cases[] = {
        {"", "9C1185A5C5E9FC54612808977EE8F548B2258D31"},
        {"abc", "8EB208F7E05D987A9B044A8E98C6B087F15A0BFC"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",  // 56 bytes
         "12A053384A9C0C88E405A06C27DCF49ADA62EB2B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",  // 62 bytes
         "B0E20B6E3116640286ED3A87A5713079B21F5189"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.message + "\"");
        EXPECT_EQ(Fed(c.message, {1}), c.published);
        EXPECT_EQ(Fed(c.message, {c.message.size() > 2 ? c.message.size() - 2 : 1}), c.published);
    }
}

TEST(Ripemd160StreamTest, BeginDropsAMessageLeftUnfinished) {
    // A file abandoned halfway leaves a partial block and a state of its own; the next one must
    // see neither.
    Ripemd160 engine;
    const std::string first(100, 'x');
    engine.Begin();
    engine.Feed(Bytes(first), first.size());
    EXPECT_EQ(Fed(engine, "abc", {1}), "8EB208F7E05D987A9B044A8E98C6B087F15A0BFC");
}

TEST(Ripemd160StreamTest, NullPiecesAddNothingAndNullOutputsAreLeftAlone) {
    Ripemd160 engine;
    engine.Begin();
    engine.Feed(Bytes("ab"), 2);
    engine.Feed(nullptr, 5);
    engine.Feed(Bytes("c"), 1);
    unsigned char digest[kDigestSize];
    char text[kDigestTextSize] = "untouched";
    engine.End(digest, nullptr);
    EXPECT_STREQ(text, "untouched");
    engine.End(digest, text);
    EXPECT_STREQ(text, "8EB208F7E05D987A9B044A8E98C6B087F15A0BFC");
}

// Past 4 GiB the message length needs its high word: 2^32 + 1,000,003 zero bytes, fed as 1 MiB + 7
// at a time from one buffer. The expected digest is openssl's (and rhash's) of as many zeros from
// /dev/zero.
TEST(Ripemd160StreamTest, AMessageOver4GiB) {
    const std::uint64_t length = (std::uint64_t{1} << 32) + 1000003;
    const std::vector<unsigned char> zeros((1 << 20) + 7);
    Ripemd160 engine;
    engine.Begin();
    for (std::uint64_t done = 0; done < length;) {
        const std::uint64_t piece = std::min<std::uint64_t>(zeros.size(), length - done);
        engine.Feed(zeros.data(), piece);
        done += piece;
    }
    unsigned char digest[kDigestSize];
    char text[kDigestTextSize];
    engine.End(digest, text);
    EXPECT_STREQ(text, "6C3528C36CDEB8FD038FEDA7D5553FD6833D6DE3");
}
