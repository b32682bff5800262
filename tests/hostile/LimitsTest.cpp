// The tool run under resource limits, as `ulimit` sets them.
#include <sys/resource.h>

#include <cerrno>
#include <filesystem>

#include "HostileTest.h"

namespace {

// AddressSanitizer reserves terabytes of address space for its shadow: no such build of the tool
// starts under an address-space limit. The tests are built with the same flags as the tool.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

using LimitsTest = HostileTest;

TEST_F(LimitsTest, AFileTheAddressSpaceCannotHoldIsReportedAndLeftOut) {
    if (!Launcher().empty()) GTEST_SKIP() << "the limit would bind the launcher too: " << Launcher();
    if (kAddressSanitizer) GTEST_SKIP() << "built with AddressSanitizer, which needs the address space";
    dir.Write("small", "abc");  // read, not mapped
    dir.Write("big", "");
    std::filesystem::resize_file(dir.Path() / "big", 256u << 20);  // a hole: no disk space taken
    RunOptions options;
    options.limits = {{RLIMIT_AS, rlim_t{64} << 20}};  // ulimit -v 65536
    ToolResult r = Run({}, dir.Path(), options);
    // The 256 MiB view does not fit in 64 MiB: the mapping fails for want of memory.
    EXPECT_EQ(r.err, Report(ENOMEM));
    const auto files = ParseListing(r.out);
    ASSERT_EQ(files.size(), 1u) << r.out;
    EXPECT_EQ(files[0].name, "small");
    EXPECT_EQ(files[0].digest, kDigestOfAbc);
}

}  // namespace
