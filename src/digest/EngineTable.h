// Every RIPEMD-160 engine the build has, in one table: its VORSUM_ENGINE name, how many messages it
// digests at once, when it pays to leave its vector registers, whether the CPU runs it, and its
// kernel. An engine is added here (its kernel's compile options in cmake/LaneKernels.cmake); the
// choice, the names in the refusals and the lanes engine's setup all follow from this table.
#pragma once

#include <span>

#include "digest/EnginePath.h"
#include "digest/LaneKernels.h"

struct EngineEntry {
    EnginePath path;
    // The name VORSUM_ENGINE spells it with.
    const char* name;
    // Messages at once: 1 for the one-message engine.
    int lanes;
    // Up to how many busy lanes are cheaper compressed one by one than all together.
    int alone;
    // Whether this CPU (and its system, which must save the registers) runs it.
    bool (*runs)();
    // The lanes' compression; null for the one-message engine.
    LaneKernel kernel;
};

// Every engine, slowest first, one entry per EnginePath in the enum's order.
std::span<const EngineEntry> EngineTable();

// The entry of path (the one-message engine's for a value outside the enum).
const EngineEntry& EngineEntryOf(EnginePath path);
