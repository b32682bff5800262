// Digests in the listing against published vectors and against openssl as an oracle.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/Listing.h"
#include "support/OpensslDigests.h"
#include "support/PseudoRandom.h"
#include "support/RunTool.h"

namespace {

using DigestTest = CliTest;

// The expected values come from outside the project, so an error shared by the tool and its tests
// cannot hide. At 80 bytes v5 runs past one 64-byte block, and v6 fills exactly 15625 blocks,
// which leaves its padding a block of its own.
TEST_F(DigestTest, PublishedVectors) {
    // Columns: file name, contents, RIPEMD-160 from the algorithm's authors.
    const struct {
        std::string name, content, digest;
    } cases[] = {
        {"v1", "a", "0BDC9D2D256B3EE9DAAE347BE6F4DC835A467FFE"},
        {"v2", "abc", "8EB208F7E05D987A9B044A8E98C6B087F15A0BFC"},
        {"v3", "message digest", "5D0689EF49D2FAE572B881B123A85FFA21595F36"},
        {"v4", "abcdefghijklmnopqrstuvwxyz", "F71C27109C692C1B56BBDCEB5B9D2865B3708DBC"},
        {"v5", "1234567890123456789012345678901234567890" "1234567890123456789012345678901234567890",
         "9B752E45573D4B39F4DBD3323CAB82BF63326BFB"},
        {"v6", std::string(1000000, 'a'), "52783243C1697BDBE16D37F97F68F08325DC1528"},
    };
    for (const auto& c : cases) dir.Write(c.name, c.content);
    ToolResult r = RunTool({"v?"}, dir.Path());
    auto lines = ParseListing(r.out);
    // Fatal, because the loop below uses the listing's index on cases. That works as the names v1
    // to v6 sort in the table's order.
    ASSERT_EQ(lines.size(), std::size(cases)) << r.out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].name, cases[i].name);
        EXPECT_EQ(lines[i].size, cases[i].content.size()) << lines[i].text;
        EXPECT_EQ(lines[i].digest, cases[i].digest) << lines[i].text;
    }
    EXPECT_EQ(r.status, 0);
}

// Compares sizes for which no published digest is at hand. 55 bytes is the longest content whose
// padding (one byte and an 8-byte length) still fits the first block; 56 needs a second.
TEST_F(DigestTest, AgreesWithOpenssl) {
    // A trial digest of no bytes shows whether openssl is there and offers the algorithm.
    if (!OpensslDigestOfFile("/dev/null"))
        GTEST_SKIP() << "openssl with RIPEMD-160 is not available to serve as the oracle";
    // Sizes around the 64-byte block and the 56-byte padding edge, and some longer runs.
    const std::vector<std::size_t> sizes = {1,   2,   55,  56,  57,   63,   64,    65,     119,
                                            120, 127, 128, 129, 1000, 4095, 65536, 1048579};
    std::vector<std::string> names;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        char name[24];
        // Two digits with a leading zero keep name order equal to index order: g02 comes before
        // g10.
        std::snprintf(name, sizeof name, "g%02zu", i);
        names.push_back(name);
        // The index is the seed, so files differ in content.
        dir.Write(name, PseudoRandom(sizes[i], static_cast<std::uint32_t>(i)));
    }
    ToolResult r = RunTool({"g*"}, dir.Path());
    auto lines = ParseListing(r.out);
    ASSERT_EQ(lines.size(), sizes.size()) << r.out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].name, names[i]);
        EXPECT_EQ(lines[i].size, sizes[i]);
        auto expected = OpensslDigestOfFile((dir.Path() / names[i]).string());
        // Fatal, since the next line dereferences expected.
        ASSERT_TRUE(expected.has_value()) << names[i];
        EXPECT_EQ(lines[i].digest, *expected) << "size " << sizes[i];
    }
    EXPECT_EQ(r.status, 0);
}

}  // namespace
