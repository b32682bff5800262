// The core's clock rate, measured, for turning time into cycles where no cycle counter is readable
// (perf reports cycles as "not supported" under this machine's hypervisor, and the TSC ticks at a
// fixed rate that is not the core's).
#pragma once

#include <chrono>
#include <cstdint>

// Cycles per second, from a chain of dependent register adds: each waits for the one before, so
// the chain runs at exactly one add per cycle on every x86 core of the last two decades.
// 0 where that cannot be measured.
inline double CoreClockHz() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    double best = 0.0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        unsigned long value = 0;
        unsigned long rounds = 20000000;  // 16 adds each
        const auto start = std::chrono::steady_clock::now();
        asm volatile(
            "1:\n\t"
            "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
            "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
            "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
            "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
            "dec %1\n\tjnz 1b"
            : "+r"(value), "+r"(rounds));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double hz = 16.0 * 20000000.0 / seconds;
        if (hz > best) best = hz;
    }
    return best;
#else
    return 0.0;
#endif
}
