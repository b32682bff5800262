// Files handed to the workers in batches of names, whose sizes are known only once a worker opens
// them: large files found among small ones go back for other workers, and the listing is still
// one thread's, byte for byte, with openssl's digests.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "HostileTest.h"
#include "support/OpensslDigests.h"
#include "support/PseudoRandom.h"

namespace {

using BatchesTest = HostileTest;

TEST_F(BatchesTest, LargeFilesAmongSmallOnesListAsOnOneThread) {
    std::vector<std::string> names;
    std::vector<std::string> contents;
    const auto file = [&](const std::string& name, std::size_t size) {
        contents.push_back(PseudoRandom(size, static_cast<std::uint32_t>(names.size() + 1)));
        names.push_back(name);
        dir.Write(name, contents.back());
    };
    constexpr std::size_t kLarge = std::size_t{2} << 20;
    // The search yields its first entry (".") whole, and the names after it go out in batches of
    // 32: "..", a, forty files of which every fifth is large and the rest under 1 KiB, small ones
    // to the end of the second batch; the third is eight large files alone.
    file("a", 10);
    for (int i = 0; i < 40; ++i) file(Numbered("b", 10 + i), i % 5 == 0 ? kLarge + i : 1 + 23 * i);
    for (int i = 0; i < 22; ++i) file(Numbered("s", 10 + i), 1000 - i);
    for (int i = 0; i < 8; ++i) file(Numbered("x", i), kLarge - i);
    std::string why;
    const std::vector<std::string> digests = OpensslDigests(contents, why);
    ASSERT_EQ(digests.size(), contents.size()) << why;

    const ToolResult alone = Run({}, dir.Path(), {.env = {{"VORSUM_THREADS", "1"}}});
    EXPECT_EQ(alone.status, 0);
    EXPECT_EQ(alone.err, "");
    const std::vector<ListingLine> lines = ParseListing(alone.out);
    ASSERT_EQ(lines.size(), names.size()) << alone.out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].name, names[i]);
        EXPECT_EQ(lines[i].size, contents[i].size()) << names[i];
        EXPECT_EQ(lines[i].digest, digests[i]) << names[i];
    }
    for (const char* threads : {"2", "8"}) {
        SCOPED_TRACE(std::string("VORSUM_THREADS=") + threads);
        const ToolResult workers = Run({}, dir.Path(), {.env = {{"VORSUM_THREADS", threads}}});
        EXPECT_EQ(workers.out, alone.out);
        EXPECT_EQ(workers.err, alone.err);
        EXPECT_EQ(workers.status, alone.status);
    }
}

}  // namespace
