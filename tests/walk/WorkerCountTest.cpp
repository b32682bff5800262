#include "walk/WorkerCount.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
constexpr std::uint64_t kNoBound = UINT64_MAX;

TEST(WorkerCountTest, TheSettingThenTheCpusCappedThenTheAddressSpace) {
    // Columns: VORSUM_THREADS, CPUs the process may run on, view room, view span, workers.
    const struct {
        const char* setting;
        int processors;
        std::uint64_t room;
        std::uint64_t span;
        int workers;
    } cases[] = {
        {nullptr, 1, kNoBound, kNoBound, 1},
        {nullptr, 5, kNoBound, kNoBound, 5},
        {nullptr, 15, kNoBound, kNoBound, kDefaultWorkers},  // more stops paying
        {nullptr, 0, kNoBound, kNoBound, 1},                 // the system does not say
        {"1", 15, kNoBound, kNoBound, 1},                    // one thread
        {"3", 15, kNoBound, kNoBound, 3},
        {"12", 4, kNoBound, kNoBound, 12},                   // asked for: more than the CPUs
        {"64", 4, kNoBound, kNoBound, 64},
        // Not a count: as if unset.
        {"", 5, kNoBound, kNoBound, 5},
        {"0", 5, kNoBound, kNoBound, 5},
        {"65", 5, kNoBound, kNoBound, 5},
        {"-2", 5, kNoBound, kNoBound, 5},
        {"4x", 5, kNoBound, kNoBound, 5},
        {" 4", 5, kNoBound, kNoBound, 5},
        {"99999999999", 5, kNoBound, kNoBound, 5},
        // The 32-bit build: 512 MiB for views of 64 MiB hold eight workers, whatever was asked.
        {nullptr, 15, 512 * kMiB, 64 * kMiB, 8},
        {"16", 15, 512 * kMiB, 64 * kMiB, 8},
        {"4", 15, 512 * kMiB, 64 * kMiB, 4},
        {"16", 15, 512 * kMiB, 128 * kMiB, 4},
        {"16", 15, 512 * kMiB, 1024 * kMiB, 1},  // not even one view's room: still one thread
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WorkerCount(c.setting, c.processors, c.room, c.span), c.workers)
            << (c.setting == nullptr ? "unset" : c.setting) << ", " << c.processors << " CPUs, span " << c.span;
    }
}

}  // namespace
