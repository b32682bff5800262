// What the digest benchmarks share: their messages, and the rate they report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "CoreClock.h"

// Bytes per second, and cycles per byte at the measured core clock (coreHz; 0 when unknown) as an
// inverted rate, so the console shows it with a seconds suffix: read it as cycles.
inline void CountDigestedBytes(benchmark::State& state, double bytesPerIteration, double coreHz) {
    const double bytes = static_cast<double>(state.iterations()) * bytesPerIteration;
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    if (coreHz > 0.0) {
        state.counters["cpb"] =
            benchmark::Counter(bytes / coreHz, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
}

// Fixed pseudo-random bytes, the same on every run.
inline std::vector<unsigned char> BenchMessage(std::size_t length) {
    std::vector<unsigned char> bytes(length);
    std::uint32_t x = 0x9E3779B9u;
    for (unsigned char& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<unsigned char>(x >> 24);
    }
    return bytes;
}
