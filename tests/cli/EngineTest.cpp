// VORSUM_ENGINE: every engine the CPU runs gives the same listing, and a name the tool cannot
// follow is refused with a message, before any file is read.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/PseudoRandom.h"
#include "support/RunTool.h"
#include "support/ToolEngines.h"

namespace {

using EngineTest = CliTest;

// Files of the sizes where the final block falls differently and a few larger ones, more of them
// than the widest engine has lanes, so that lanes end at different blocks and are refilled.
void WriteFiles(TempDir& dir) {
    const std::size_t sizes[] = {1,  55,   56,    63,     64,     65,   119, 120, 128, 129, 1000,
                                 4095, 4096, 65535, 65536, 200000, 3000000, 300, 17, 2, 640};
    std::uint32_t seed = 1;
    for (std::size_t size : sizes) {
        char name[16];
        std::snprintf(name, sizeof name, "f%02u", static_cast<unsigned>(seed));
        dir.Write(name, PseudoRandom(size, seed));
        ++seed;
    }
    dir.Write("empty", "");
}

TEST_F(EngineTest, EveryEngineTheCpuRunsListsTheSame) {
    WriteFiles(dir);
    const ToolResult reference = RunTool({}, dir.Path(), {.env = {{"VORSUM_ENGINE", "scalar"}, {"VORSUM_THREADS", "1"}}});
    ASSERT_EQ(reference.status, 0) << reference.err;
    ASSERT_NE(reference.out, "");
    for (const char* engine : {"scalar", "avx2", "avx512", ""}) {
        if (!ToolRuns(engine, dir)) continue;
        for (const char* threads : {"1", "3"}) {
            SCOPED_TRACE(std::string("VORSUM_ENGINE=") + engine + " VORSUM_THREADS=" + threads);
            const ToolResult r =
                RunTool({}, dir.Path(), {.env = {{"VORSUM_ENGINE", engine}, {"VORSUM_THREADS", threads}}});
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, reference.out);
            EXPECT_EQ(r.err, reference.err);
        }
    }
}

TEST_F(EngineTest, AnEngineThatCannotBeFollowedIsRefused) {
    dir.Write("a", "abc");
    const std::string reference = RunTool({"a"}, dir.Path()).out;
    // Columns: VORSUM_ENGINE, how the message on standard error starts.
    struct Case {
        std::string engine, message;
    };
    std::vector<Case> cases = {
        {"sse", "VORSUM_ENGINE=sse: no such engine; use scalar, avx2 or avx512"},
        {"AVX2", "VORSUM_ENGINE=AVX2: no such engine; use scalar, avx2 or avx512"},
    };
    for (const char* engine : {"avx2", "avx512"}) {
        if (!CpuRuns(engine)) {
            std::string message = "VORSUM_ENGINE=";
            message += engine;
            message += ": this CPU cannot run that engine; it runs scalar";
            cases.push_back({engine, message});
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE("VORSUM_ENGINE=" + c.engine);
        const ToolResult r = RunTool({}, dir.Path(), {.env = {{"VORSUM_ENGINE", c.engine}}});
        EXPECT_EQ(r.status, -9);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        if (!CheckerPath().empty()) {
            dir.Write("listing", reference);
            RunOptions check{.env = {{"VORSUM_ENGINE", c.engine}}};
            check.program = CheckerPath();
            const ToolResult checked = RunTool({"listing", "a"}, dir.Path(), check);
            EXPECT_EQ(checked.status, 2);
            EXPECT_EQ(checked.out, "");
            // vorcheck's reports start with its name.
            EXPECT_EQ(checked.err, "vorcheck: " + r.err) << "vorcheck says the same, and nothing else";
        }
        // The usage screen reads no file and needs no engine.
        const ToolResult help = RunTool({"-?"}, dir.Path(), {.env = {{"VORSUM_ENGINE", c.engine}}});
        EXPECT_EQ(help.status, 0);
        EXPECT_NE(help.out, "");
        EXPECT_EQ(help.err, "");
    }
    if (cases.size() == 2) {
        GTEST_SKIP() << "this CPU runs every engine: the refusal of one it lacks is not seen here "
                        "(the names it does not know are)";
    }
}

}  // namespace
