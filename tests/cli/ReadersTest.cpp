// VORSUM_READERS: however many files are read at once from the device, and whether the walk
// learns it or is told, the listing, the reports and the status are those of one thread reading
// one file at a time. Natively this directory's files are all in the cache (nothing waits for its
// turn, but every file's cache is looked at and the batches read only what it holds); on Windows,
// which cannot tell, every file is read in its turn.
#include <cstdint>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "support/PseudoRandom.h"
#include "support/RunTool.h"

namespace {

using ReadersTest = CliTest;

TEST_F(ReadersTest, EveryCountOfReadersListsWhatOneFileAtATimeLists) {
    // Sizes around a window (64 KiB) and the batch's limit (1 MiB: larger files go alone), and a
    // run of small files that batches read together.
    const std::size_t sizes[] = {1, 4096, 65535, 65536, 65537, 200000, 1048576, 1048577, 3000000};
    std::uint32_t seed = 1;
    for (std::size_t size : sizes) {
        char name[16];
        std::snprintf(name, sizeof name, "f%02u", static_cast<unsigned>(seed));
        dir.Write(name, PseudoRandom(size, seed++));
    }
    for (int i = 0; i < 70; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "s%02d", i);
        dir.Write(name, PseudoRandom(100 + static_cast<std::size_t>(i) * 97, seed++));
    }
    const ToolResult reference =
        RunTool({}, dir.Path(), {.env = {{"VORSUM_READERS", "1"}, {"VORSUM_THREADS", "1"}, {"VORSUM_ENGINE", "scalar"}}});
    ASSERT_EQ(reference.status, 0) << reference.err;
    ASSERT_EQ(reference.err, "");
    // Columns: VORSUM_READERS (empty: the walk learns it; "0" and "x": no count, the same).
    for (const char* readers : {"", "1", "2", "8", "64", "0", "x"}) {
        for (const char* threads : {"1", "2", "8"}) {
            SCOPED_TRACE(std::string("VORSUM_READERS=") + readers + " VORSUM_THREADS=" + threads);
            const ToolResult r = RunTool({}, dir.Path(), {.env = {{"VORSUM_READERS", readers}, {"VORSUM_THREADS", threads}}});
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, reference.out);
            EXPECT_EQ(r.err, reference.err);
        }
    }
}

}  // namespace
