// The vector compression functions behind Ripemd160Lanes, one source file per instruction set,
// each compiled for its own set only: call one only where EnginePathRuns says its path runs.
// digest/EngineTable.h says which engine runs which kernel in how many lanes.
#pragma once

#include <cstddef>
#include <cstdint>

// The most lanes any kernel runs (the engine table checks its lane counts against it).
constexpr int kMaxLanes = 16;

// The chaining state of every lane, word by word: h[k][lane] is word k of that lane's state.
struct alignas(64) LaneState {
    std::uint32_t h[5][kMaxLanes];
};

// Compresses count blocks in each lane: lane i reads 64 bytes at block[i], then advances it by
// step[i] bytes (64, or 0 for an idle lane that reads the same block again). block and step hold
// one entry per lane of the kernel; block is left at the lanes' next blocks.
using LaneKernel = void (*)(LaneState& state, const unsigned char** block, const std::size_t* step,
                            std::size_t count);

void CompressLanesAvx2(LaneState& state, const unsigned char** block, const std::size_t* step,
                       std::size_t count);    // 8 lanes
void CompressLanesAvx512(LaneState& state, const unsigned char** block, const std::size_t* step,
                         std::size_t count);  // 16 lanes
