// The tool run under resource limits, as `ulimit` sets them.
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

namespace {

// The engines this CPU runs, asked the way the tool asks.
std::vector<std::string> EnginesHere() {
    __builtin_cpu_init();
    std::vector<std::string> engines{"scalar"};
    if (__builtin_cpu_supports("avx2")) engines.emplace_back("avx2");
    if (__builtin_cpu_supports("avx512f")) engines.emplace_back("avx512");
    return engines;
}

// count files of sizes spread from low to high bytes (fixed by seed, log-uniform when logScale),
// each holes but for its first bytes: a large one costs no disk and is read fast.
void WriteSparseFiles(const TempDir& dir, int count, std::uint64_t low, std::uint64_t high, bool logScale) {
    std::uint32_t x = 2463534242u;
    for (int i = 0; i < count; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        const double at = static_cast<double>(x) / 4294967296.0;
        const double size = logScale ? static_cast<double>(low) * std::pow(static_cast<double>(high) / static_cast<double>(low), at)
                                     : static_cast<double>(low) + at * static_cast<double>(high - low);
        std::string name = "f";
        name += std::to_string(10000 + i);
        std::ofstream(dir.Path() / name, std::ios::binary) << name;
        std::filesystem::resize_file(dir.Path() / name, static_cast<std::uintmax_t>(size));
    }
}

// One run under limit, bounded: a hung run is killed and fails the test, status 1000 + SIGKILL.
ToolResult RunLimited(const std::vector<std::string>& args, const TempDir& dir, const std::string& program,
                      int resource, rlim_t value, const std::string& engine, int threads) {
    RunOptions options;
    options.program = program;
    options.limits = {{resource, value}};
    options.env = {{"VORSUM_ENGINE", engine}, {"VORSUM_THREADS", std::to_string(threads)}};
    options.timeLimit = std::chrono::seconds(30);
    return RunTool(args, dir.Path(), options);
}

constexpr int kKilled = 1000 + SIGKILL;

// Several runs of each case, for what goes wrong goes wrong in some runs only.
constexpr int kRepetitions = 2;

struct Limit {
    int resource;
    rlim_t value;
};

// Under each limit and engine, every run with workers ends, and ends exactly as the one-thread run
// under the same limit does: program (vorsum, or vorcheck with args) in dir. Stops at the first
// run that hangs, which has failed the test already.
void ExpectWorkersEndAsOneThread(const TempDir& dir, const std::string& program, const std::vector<std::string>& args,
                                 const std::vector<Limit>& limits, const std::vector<int>& threads,
                                 const std::vector<std::string>& engines) {
    for (const Limit& limit : limits) {
        for (const std::string& engine : engines) {
            SCOPED_TRACE(testing::Message() << "limit " << limit.resource << " at " << limit.value << ", " << engine);
            const ToolResult alone = RunLimited(args, dir, program, limit.resource, limit.value, engine, 1);
            if (alone.status == kKilled) return;
            for (int count : threads) {
                for (int i = 0; i < kRepetitions; ++i) {
                    SCOPED_TRACE(testing::Message() << count << " workers, run " << i + 1);
                    const ToolResult workers = RunLimited(args, dir, program, limit.resource, limit.value, engine, count);
                    if (workers.status == kKilled) return;
                    EXPECT_EQ(workers.status, alone.status);
                    EXPECT_EQ(workers.out, alone.out);
                    EXPECT_EQ(workers.err, alone.err);
                }
            }
        }
    }
}

// Files of 5 B to 3 MiB: with two workers or more the workers open them, and one of 1 MiB or more
// opened among a batch goes back to the queue for whichever worker is free. Under these limits
// each worker may stop for a file of its own that failed, leaving such a file with nobody to take
// it, and the walk waited for it for ever.
class WorkersUnderLimitsTest : public HostileTest {
protected:
    void SetUp() override {
        HostileTest::SetUp();
        if (IsSkipped()) return;
        if (!Launcher().empty()) GTEST_SKIP() << "the limit would bind the launcher too: " << Launcher();
        if (kAddressSanitizer) GTEST_SKIP() << "built with the sanitizers, whose runtime needs resources of its own";
        WriteSparseFiles(dir, 100, 5, 3u << 20, false);
    }

    static std::vector<Limit> Limits() {
        std::vector<Limit> limits;
        for (rlim_t n : {12, 16, 20, 24}) limits.push_back({RLIMIT_NOFILE, n});  // ulimit -n 12 ...
        for (rlim_t mib : {11, 16}) limits.push_back({RLIMIT_AS, mib << 20});  // ulimit -v 11264 ...
        return limits;
    }
};

TEST_F(WorkersUnderLimitsTest, EveryRunEndsAsOneThreadEndsIt) {
    // Under none of the limits does one thread lose a file: it lists all 100.
    const ToolResult whole = RunLimited({}, dir, "", RLIMIT_NOFILE, 12, "scalar", 1);
    EXPECT_EQ(whole.status, 0);
    EXPECT_EQ(whole.err, "");
    EXPECT_EQ(ParseListing(whole.out).size(), 100u);
    ExpectWorkersEndAsOneThread(dir, "", {}, Limits(), {2, 3, 8}, EnginesHere());
}

TEST_F(WorkersUnderLimitsTest, VorcheckEndsAsOneThreadEndsIt) {
    if (CheckerPath().empty()) GTEST_SKIP() << "no vorcheck beside the tool";
    TempDir saved;
    const std::string listing = saved.Write("saved.lst", Run({}, dir.Path()).out).string();
    const ToolResult alone = RunLimited({listing}, dir, CheckerPath(), RLIMIT_NOFILE, 12, "scalar", 1);
    EXPECT_EQ(alone.status, 0) << alone.err;
    ExpectWorkersEndAsOneThread(dir, CheckerPath(), {listing}, Limits(), {2, 4}, EnginesHere());
}

// Many workers in little address space: the search's first call, made after the workers are
// started, found no room (the run listed nothing, -8), and once they were given up their stacks
// stayed mapped for threads to come, so that one file at a time found no room for its views (a
// few hundred of 2,000 files reported). One thread lists every file under these limits.
TEST_F(LimitsTest, ManyWorkersInLittleAddressSpaceListWhatOneThreadLists) {
    if (!Launcher().empty()) GTEST_SKIP() << "the limit would bind the launcher too: " << Launcher();
    if (kAddressSanitizer) GTEST_SKIP() << "built with AddressSanitizer, which needs the address space";
    WriteSparseFiles(dir, 2000, 10, 1'100'000, true);
    std::vector<std::string> lanes = EnginesHere();
    // The one-file engine's walk without workers is no reference here: at these limits it runs
    // short itself, at some and not at others (its views against the heap of the list).
    lanes.erase(lanes.begin());
    if (lanes.empty()) GTEST_SKIP() << "this CPU runs no lanes engine";
    for (rlim_t kib : {8192, 9216, 10240}) {
        for (const std::string& engine : lanes) {
            const ToolResult alone = RunLimited({}, dir, "", RLIMIT_AS, kib << 10, engine, 1);
            SCOPED_TRACE(testing::Message() << "ulimit -v " << kib << ", " << engine);
            ASSERT_EQ(alone.status, 0) << alone.err;
            EXPECT_EQ(ParseListing(alone.out).size(), 2000u);
        }
    }
    ExpectWorkersEndAsOneThread(dir, "", {}, {{RLIMIT_AS, rlim_t{8192} << 10}, {RLIMIT_AS, rlim_t{9216} << 10}, {RLIMIT_AS, rlim_t{10240} << 10}},
                                {8, 64}, lanes);
}

}  // namespace
