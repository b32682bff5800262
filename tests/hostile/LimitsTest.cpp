// The tool run under resource limits, as `ulimit` sets them.
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "HostileTest.h"

namespace {

// AddressSanitizer and ThreadSanitizer reserve terabytes of address space for their shadow: no
// such build of the tool starts under an address-space limit. The tests are built with the same
// flags as the tool.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

using LimitsTest = HostileTest;

TEST_F(LimitsTest, AFileTheAddressSpaceCannotHoldInOneViewIsReadInSmallerOnesAndListedWhole) {
    if (!Launcher().empty()) GTEST_SKIP() << "the limit would bind the launcher too: " << Launcher();
    if (kAddressSanitizer) GTEST_SKIP() << "built with AddressSanitizer, which needs the address space";
    dir.Write("small", "abc");  // read, not mapped
    dir.Write("big", "");
    std::filesystem::resize_file(dir.Path() / "big", 256u << 20);  // a hole: no disk space taken
    RunOptions options;
    options.limits = {{RLIMIT_AS, rlim_t{64} << 20}};  // ulimit -v 65536
    // The one-file engine maps the whole file in one view.
    options.env = {{"VORSUM_ENGINE", "scalar"}};
    ToolResult r = Run({}, dir.Path(), options);
    // The 256 MiB view does not fit in 64 MiB: the views are halved until they do.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    const auto files = ParseListing(r.out);
    ASSERT_EQ(files.size(), 2u) << r.out;
    EXPECT_EQ(files[0].name, "big");
    EXPECT_EQ(files[0].size, 256u << 20);
    // Worked out with `openssl dgst -ripemd160` and `rhash --ripemd160` on 256 MiB of zeros, which agree.
    EXPECT_EQ(files[0].digest, "730CCA2BAFDC7F3D6BD0A304D8890271401B6B3E");
    EXPECT_EQ(files[1].name, "small");
    EXPECT_EQ(files[1].digest, kDigestOfAbc);

    // So does vorcheck's walk, against a listing of the same directory.
    if (CheckerPath().empty()) return;
    TempDir saved;
    const std::string listing = saved.Write("saved.lst", r.out).string();
    options.program = CheckerPath();
    ToolResult checked = Run({listing}, dir.Path(), options);
    EXPECT_EQ(checked.out, "big: OK\nsmall: OK\n");
    EXPECT_EQ(checked.err, "");
    EXPECT_EQ(checked.status, 0);
}

// The lanes read every file a window at a time, so the same limit holds the large file too.
TEST_F(LimitsTest, TheLanesReadAFileLargerThanTheAddressSpaceInWindows) {
    if (!Launcher().empty()) GTEST_SKIP() << "the limit would bind the launcher too: " << Launcher();
    if (kAddressSanitizer) GTEST_SKIP() << "built with AddressSanitizer, which needs the address space";
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "this CPU runs no lanes engine";
    dir.Write("small", "abc");
    dir.Write("big", "");
    std::filesystem::resize_file(dir.Path() / "big", 256u << 20);
    const ToolResult whole = Run({}, dir.Path(), {.env = {{"VORSUM_ENGINE", "scalar"}}});
    ASSERT_EQ(whole.status, 0) << whole.err;
    RunOptions options;
    options.limits = {{RLIMIT_AS, rlim_t{64} << 20}};
    options.env = {{"VORSUM_ENGINE", "avx2"}};
    const ToolResult r = Run({}, dir.Path(), options);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, whole.out);
}

// Every file is listed or reported for want of memory, none is dropped in silence, and the run
// owns up to the loss with -8 after the lines it kept.
TEST_F(LimitsTest, FilesLeftOutForWantOfMemoryAreReportedAndTheRunEndsWithMinusEight) {
    if (!Launcher().empty()) GTEST_SKIP() << "the limit would bind the launcher too: " << Launcher();
    if (kAddressSanitizer) GTEST_SKIP() << "built with AddressSanitizer, which needs the address space";
    // About 320 bytes a record: 30,000 of them do not fit beside the program in 8,000 KiB.
    constexpr int kFiles = 30'000;
    for (int i = 0; i < kFiles; ++i) dir.Write(std::to_string(i), "a");
    RunOptions options;
    options.limits = {{RLIMIT_AS, rlim_t{8000} << 10}};  // ulimit -v 8000
    ToolResult r = Run({}, dir.Path(), options);
    EXPECT_EQ(r.status, -8);
    const auto files = ParseListing(r.out);
    EXPECT_GT(files.size(), 0u) << "the lines kept are printed";
    ASSERT_LT(files.size(), static_cast<std::size_t>(kFiles)) << "the limit left room for every record";
    std::string reports;
    for (std::size_t i = files.size(); i < kFiles; ++i) reports += Report(ENOMEM);
    EXPECT_EQ(r.err, reports);
}

// Out of descriptors, every file that could not be opened is reported. (Below four descriptors
// the tool cannot even load its libraries; the fault tests try a walk that cannot start.)
TEST_F(LimitsTest, FilesLeftOutForWantOfDescriptorsAreReportedAndTheRunEndsWithMinusEight) {
    if (!Launcher().empty()) GTEST_SKIP() << "the limit would bind the launcher too: " << Launcher();
    if (kAddressSanitizer) GTEST_SKIP() << "built with the sanitizers, whose runtime needs descriptors of its own";
    for (const char* name : {"a", "b", "c"}) dir.Write(name, "abc");
    RunOptions options;
    // Standard input, output and error, and the directory: no descriptor left for a file.
    options.limits = {{RLIMIT_NOFILE, 4}};  // ulimit -n 4
    ToolResult r = Run({}, dir.Path(), options);
    EXPECT_EQ(r.status, -8);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, Report(EMFILE) + Report(EMFILE) + Report(EMFILE));
}

// vorcheck's walk is vorsum's, its reports its own: each file left out is named with the reason,
// and a check that lost files cannot pass (2).
TEST_F(LimitsTest, VorcheckWithFilesLeftOutForWantOfDescriptorsEndsWithTwo) {
    if (!Launcher().empty()) GTEST_SKIP() << "the limit would bind the launcher too: " << Launcher();
    if (kAddressSanitizer) GTEST_SKIP() << "built with the sanitizers, whose runtime needs descriptors of its own";
    if (CheckerPath().empty()) GTEST_SKIP() << "no vorcheck beside the tool";
    for (const char* name : {"a", "b"}) dir.Write(name, "abc");
    TempDir saved;
    const std::string listing = saved.Write("saved.lst", Run({}, dir.Path()).out).string();
    RunOptions options;
    options.program = CheckerPath();
    // The listing is closed before the walk: again no descriptor left for a file.
    options.limits = {{RLIMIT_NOFILE, 4}};
    ToolResult r = Run({listing}, dir.Path(), options);
    EXPECT_EQ(r.out, "a: FAILED open or read\nb: FAILED open or read\n");
    const std::string reason = std::strerror(EMFILE);
    EXPECT_EQ(r.err, "vorcheck: a: " + reason + "\nvorcheck: b: " + reason + "\nvorcheck: 2 FAILED, 0 MISSING, 0 NEW, 0 OK\n");
    EXPECT_EQ(r.status, 2);
}

}  // namespace

// Workers need descriptors and memory of their own. Under a limit that leaves too few, the walk
// gives them up and goes one file at a time: what it prints and how it ends are exactly what one
// thread gives under the same limit.
TEST_F(LimitsTest, WorkersShortOfResourcesEndAsOneThreadDoes) {
    if (!Launcher().empty()) GTEST_SKIP() << "the limit would bind the launcher too: " << Launcher();
    if (kAddressSanitizer) GTEST_SKIP() << "built with the sanitizers, whose runtime needs resources of its own";
    // Mapped files and small ones, more than the descriptors allow at once.
    // Names built by appending: GCC 12 warns falsely of an overlap in a literal + std::string.
    const auto numbered = [](const char* prefix, int n) {
        std::string text(prefix);
        text += std::to_string(n);
        return text;
    };
    for (int i = 0; i < 150; ++i) dir.Write(numbered("m", 100 + i), std::string(70'000 + i, 'm'));
    for (int i = 0; i < 150; ++i) dir.Write(numbered("s", 100 + i), numbered("small ", i));
    // Columns: the limit, its value.
    const struct {
        int resource;
        rlim_t value;
    } limits[] = {
        {RLIMIT_NOFILE, 16},              // ulimit -n 16
        {RLIMIT_NOFILE, 40},
        {RLIMIT_AS, rlim_t{24} << 20},    // ulimit -v 24576: no room for the workers' arenas
    };
    for (const auto& limit : limits) {
        SCOPED_TRACE(testing::Message() << "limit " << limit.resource << " at " << limit.value);
        RunOptions one;
        one.limits = {{limit.resource, limit.value}};
        one.env = {{"VORSUM_THREADS", "1"}};
        RunOptions eight = one;
        eight.env = {{"VORSUM_THREADS", "8"}};
        const ToolResult alone = Run({}, dir.Path(), one);
        const ToolResult workers = Run({}, dir.Path(), eight);
        EXPECT_EQ(workers.out, alone.out);
        EXPECT_EQ(workers.err, alone.err);
        EXPECT_EQ(workers.status, alone.status);
        // Every file listed or reported (a report is two lines): none dropped in silence.
        const auto reported = static_cast<std::size_t>(std::count(alone.err.begin(), alone.err.end(), '\n')) / 2;
        EXPECT_EQ(ParseListing(alone.out).size() + reported, 300u) << alone.err;
    }
}
