// The engine alone, timed with the standard clock: the one benchmark that also builds for Windows,
// where no Google Benchmark is at hand, so the 32-bit and 64-bit builds can be run side by side
// under Wine on one machine. Prints the median rate of its passes and the digest of the buffer (the
// same on every build: a check that both timed the same work).
//   usage: vorsum_engine_rate [MiB [passes]]     (64 MiB, 9 passes by default)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "digest/Ripemd160.h"

int main(int argc, char** argv) {
    const long mebibytes = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 64;
    const long passes = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 9;
    if (mebibytes < 1 || passes < 1) {
        std::fprintf(stderr, "usage: vorsum_engine_rate [MiB [passes]]\n");
        return 2;
    }
    std::vector<unsigned char> message(static_cast<std::size_t>(mebibytes) << 20);
    std::uint32_t x = 0x9E3779B9u;
    for (unsigned char& b : message) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<unsigned char>(x >> 24);
    }

    Ripemd160 engine;
    unsigned char digest[kDigestSize];
    char text[kDigestTextSize];
    engine.Digest(message.data(), message.size(), digest, text);  // warms the pages and caches

    std::vector<double> rates;
    for (long pass = 0; pass < passes; ++pass) {
        const auto start = std::chrono::steady_clock::now();
        engine.Digest(message.data(), message.size(), digest, text);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rates.push_back(static_cast<double>(message.size()) / seconds / 1e6);
    }
    std::sort(rates.begin(), rates.end());
    std::printf("%ld MiB, %ld passes: median %.1f MB/s (min %.1f, max %.1f)  %s\n", mebibytes,
                passes, rates[rates.size() / 2], rates.front(), rates.back(), text);
    return 0;
}
