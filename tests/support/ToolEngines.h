// Which engine paths the tool under test runs where the suite runs it, for the suites that try
// each one.
#pragma once

#include <cstdlib>
#include <string>

#include "support/RunTool.h"
#include "support/TempDir.h"

// Whether this CPU runs the path of that name, asked the way the tool asks.
inline bool CpuRuns(const std::string& engine) {
    __builtin_cpu_init();
    if (engine == "avx2") return __builtin_cpu_supports("avx2");
    if (engine == "avx512") return __builtin_cpu_supports("avx512f");
    return true;
}

// Whether the tool runs that path where the suite runs it: the CPU's answer, and under a launcher
// also the tool's own (valgrind emulates a CPU without AVX-512, and the tool refuses the path).
inline bool ToolRuns(const std::string& engine, const TempDir& dir) {
    if (!CpuRuns(engine)) return false;
    const char* launcher = std::getenv("VORSUM_LAUNCHER");
    if (launcher == nullptr || *launcher == '\0') return true;
    return RunTool({"no-such-name"}, dir.Path(), {.env = {{"VORSUM_ENGINE", engine}}}).status != -9;
}
