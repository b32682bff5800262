// A file over 4 GiB is mapped, digested and listed whole.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

#include "HostileTest.h"

namespace {

using LargeFileTest = HostileTest;

TEST_F(LargeFileTest, IsDigestedAndSizedWhole) {
    // 4 GiB of zeros, as a hole, then "tail".
    constexpr std::int64_t kHole = std::int64_t{1} << 32;
    const auto path = dir.Path() / "big";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, "tail", 4, kHole), 4);
    close(fd);

    ToolResult r = Run({}, dir.Path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const auto files = ParseListing(r.out);
    ASSERT_EQ(files.size(), 1u) << r.out;
    EXPECT_EQ(files[0].size, 4294967300u);
    // Worked out once with `openssl dgst -ripemd160 big` and `rhash --ripemd160 big`, which agree,
    // on this same file (truncate -s 4294967296 big; printf tail >> big).
    EXPECT_EQ(files[0].digest, "9A4B9E373C58C741F3AAD4E7E4EFD15A2120D1D5");
}

}  // namespace
