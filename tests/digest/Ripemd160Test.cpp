#include "digest/Ripemd160.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/OracleDigests.h"
#include "support/OracleMessages.h"
#include "support/PseudoRandom.h"
#include "support/Vectors.h"

namespace {

struct Result {
    unsigned char digest[kDigestSize];
    char text[kDigestTextSize];
};

Result DigestOf(Ripemd160& engine, const std::string& message) {
    Result r;
    engine.Digest(reinterpret_cast<const unsigned char*>(message.data()), message.size(), r.digest,
                  r.text);
    return r;
}

Result DigestOf(const std::string& message) {
    Ripemd160 engine;
    return DigestOf(engine, message);
}

// The text must be exactly 40 uppercase hex digits and a NUL, and spell the digest bytes in order.
void ExpectWellFormed(const Result& r) {
    for (int i = 0; i < 40; ++i) {
        const char c = r.text[i];
        ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))
            << "character " << i << " of " << std::string(r.text, 40);
    }
    EXPECT_EQ(r.text[40], '\0');
    char expected[kDigestTextSize];
    for (int i = 0; i < 20; ++i) std::snprintf(expected + 2 * i, 3, "%02X", r.digest[i]);
    EXPECT_EQ(std::string(r.text, 40), std::string(expected, 40));
}

}  // namespace

TEST(Ripemd160Test, PublishedVectors) {
    const auto& vectors = kPublishedVectors;
    for (const PublishedVector& v : vectors) {
        std::string message;
        for (int i = 0; i < v.repeat; ++i) message += v.piece;
        SCOPED_TRACE(std::to_string(v.repeat) + " x \"" + v.piece + "\"");
        const Result r = DigestOf(message);
        EXPECT_STREQ(r.text, v.expected);
        ExpectWellFormed(r);
    }
}

TEST(Ripemd160Test, LeadingZeroDigitsAreKept) {
    // "518" digests to a value whose first byte is 0x00 (from openssl dgst -ripemd160 and rhash).
    const Result r = DigestOf("518");
    EXPECT_STREQ(r.text, "000C7D030C0949CE78230600D3DC09D242E894F0");
    EXPECT_EQ(r.digest[0], 0x00);
    EXPECT_EQ(r.digest[1], 0x0C);
    ExpectWellFormed(r);
}

TEST(Ripemd160Test, OneObjectServesMessageAfterMessage) {
    // A long message first leaves a state far from the initial one; the next digest must not see it.
    Ripemd160 engine;
    EXPECT_STREQ(DigestOf(engine, std::string(1000000, 'a')).text,
                 "52783243C1697BDBE16D37F97F68F08325DC1528");
    EXPECT_STREQ(DigestOf(engine, "abc").text, kDigestOfAbc);
    EXPECT_STREQ(DigestOf(engine, "").text, "9C1185A5C5E9FC54612808977EE8F548B2258D31");
    EXPECT_STREQ(DigestOf(engine, "abc").text, kDigestOfAbc);
}

TEST(Ripemd160Test, NullPointerWritesNothing) {
    const unsigned char data[3] = {'a', 'b', 'c'};
    // Columns: which of data, digest and text is null.
    struct Case {
        bool nullData, nullDigest, nullText;
    };
    const Case cases[] = {{true, false, false}, {false, true, false}, {false, false, true},
                          {true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("null data ") + (c.nullData ? "yes" : "no") + ", digest " +
                     (c.nullDigest ? "yes" : "no") + ", text " + (c.nullText ? "yes" : "no"));
        unsigned char digest[kDigestSize];
        char text[kDigestTextSize];
        std::memset(digest, 0xA5, sizeof digest);
        std::memset(text, 0x5A, sizeof text);
        Ripemd160 engine;
        engine.Digest(c.nullData ? nullptr : data, sizeof data, c.nullDigest ? nullptr : digest,
                      c.nullText ? nullptr : text);
        for (unsigned char b : digest) ASSERT_EQ(b, 0xA5);
        for (char t : text) ASSERT_EQ(t, 0x5A);
    }
}

// Every length from 0 to 300 covers each way the final block can fall: 55 (padding and length fit
// in one block), 56 to 63 (an extra block is needed), 64 (a full block, then padding and length
// alone) and 65, each several times over. A few large buffers cover long runs of full blocks with
// each kind of tail. openssl is the oracle, run once over all the messages.
TEST(Ripemd160Test, MatchesOpensslForEveryLengthTo300AndLargeBuffers) {
    const std::vector<std::string> messages = OracleMessages();
    std::string why;
    const std::vector<std::string> oracle = OracleDigests(messages, why);
    if (oracle.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(oracle.size(), messages.size());

    Ripemd160 reused;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        SCOPED_TRACE("length " + std::to_string(messages[i].size()));
        const std::string& expected = oracle[i];
        const Result r = DigestOf(reused, messages[i]);
        EXPECT_EQ(std::string(r.text), expected);
        ExpectWellFormed(r);
        EXPECT_EQ(std::string(DigestOf(messages[i]).text), expected) << "fresh object";
    }
}
