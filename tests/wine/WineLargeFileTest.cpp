// Files far larger than a 32-bit process can map at once, listed whole by both Windows builds: the
// 32-bit one reads them through views in turn, the 64-bit one in one view. Slow: gigabytes digested
// under Wine.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "WineTest.h"

#include "support/Listing.h"
#include "support/OpensslDigests.h"
#include "support/PseudoRandom.h"

namespace {

using WineLargeFileTest = WineTest;

TEST_F(WineLargeFileTest, FilesOfGibibytesAreListedWithTheirWholeSizeAndDigest) {
    // 5 GiB of zeros, as a hole: past 4 GiB, so the size needs its high word.
    constexpr std::uint64_t kZeros = std::uint64_t{5} << 30;
    const auto zeros = dir.Write("zeros.bin", "");
    std::error_code ec;
    std::filesystem::resize_file(zeros, kZeros, ec);
    if (ec) GTEST_SKIP() << "the temporary file system cannot hold a sparse file of 5 GiB";
    // 700 MiB of pseudo-random bytes, written a MiB at a time: no two views alike, so a view read
    // from the wrong offset changes the digest.
    constexpr std::uint64_t kMiB = 1 << 20;
    constexpr std::uint64_t kRandom = 700 * kMiB;
    {
        std::ofstream out(dir.Path() / "random.bin", std::ios::binary);
        for (std::uint32_t i = 0; i < kRandom / kMiB; ++i) {
            const std::string chunk = PseudoRandom(kMiB, i + 1);
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        }
        ASSERT_TRUE(out.good()) << "cannot write 700 MiB into the temporary directory";
    }
    const std::optional<std::string> randomDigest = OpensslDigestOfFile((dir.Path() / "random.bin").string());
    if (!randomDigest) GTEST_SKIP() << "openssl dgst -ripemd160 cannot serve as the oracle";

    ToolResult r = RunTool({"*.bin"}, dir.Path());
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    const auto lines = ParseListing(r.out, "\r\n");
    ASSERT_EQ(lines.size(), 2u) << r.out;
    EXPECT_EQ(lines[0].name, "random.bin");
    EXPECT_EQ(lines[0].size, kRandom);
    EXPECT_EQ(lines[0].digest, *randomDigest);
    EXPECT_EQ(lines[1].name, "zeros.bin");
    EXPECT_EQ(lines[1].sizeText, "  5368709120");
    // Worked out once with `head -c 5368709120 /dev/zero | openssl dgst -ripemd160`.
    EXPECT_EQ(lines[1].digest, "4A56C4E95E5224FED08572B9043DAC45F7B2C78F");
}

}  // namespace
