// The fault tests' own main: the heap figures that tell a leak must count freed blocks as free.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "InProcessRun.h"
#include "support/TempDir.h"
#include "walk/WorkerCount.h"

namespace {

constexpr char kNoCache[] = "glibc.malloc.tcache_count=0";

// Whatever the C library sets up once, on first use (the output buffer, the time zone), is set up
// before any run is measured. So are the heap's arenas and the thread stacks the C library keeps
// for as many workers as a walk may start: a thread's first allocation makes an arena, which stays
// for the next thread and counts as in use.
class WarmUp : public testing::Environment {
public:
    void SetUp() override {
        TempDir dir;
        dir.Write("file", "abc");
        dir.Write("empty", "");
        RunInProcess({}, dir.Path());
        // And walks that keep every worker busy, as the runs measured later may, whatever
        // VORSUM_THREADS says for them.
        TempDir many;
        for (int i = 0; i < 4 * kMostWorkers; ++i) {
            std::string name = "f";
            name += std::to_string(i);
            many.Write(name, std::string(70000, 'x'));
        }
        for (const char* workers : {"2", "8", "64"}) {
            const ScopedThreads threads(workers);
            RunInProcess({}, many.Path());
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    // glibc's per-thread cache keeps freed blocks counted as in use; run again without it.
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    if (tunables == nullptr || std::strstr(tunables, kNoCache) == nullptr) {
        const std::string value = tunables == nullptr ? kNoCache : std::string(tunables) + ":" + kNoCache;
        setenv("GLIBC_TUNABLES", value.c_str(), 1);
        execv("/proc/self/exe", argv);
    }
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new WarmUp);
    return RUN_ALL_TESTS();
}
