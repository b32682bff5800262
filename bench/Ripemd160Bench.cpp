// The engine's throughput, with OpenSSL's RIPEMD-160 timed beside it over the same buffers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// RIPEMD160() is deprecated in OpenSSL 3 but still the plainest one-shot call to compare with.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/ripemd.h>

#include <benchmark/benchmark.h>

#include "CoreClock.h"
#include "digest/Ripemd160.h"

namespace {

const double coreHz = CoreClockHz();

// Bytes per second, and cycles per byte at the measured core clock when it is known (an
// inverted rate, so the console shows it with a seconds suffix: read it as cycles).
void CountBytes(benchmark::State& state) {
    const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    if (coreHz > 0.0) {
        state.counters["cpb"] =
            benchmark::Counter(bytes / coreHz, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
}

std::vector<unsigned char> Message(std::size_t length) {
    std::vector<unsigned char> bytes(length);
    std::uint32_t x = 0x9E3779B9u;
    for (unsigned char& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<unsigned char>(x >> 24);
    }
    return bytes;
}

void BM_Ripemd160Digest(benchmark::State& state) {
    const auto message = Message(static_cast<std::size_t>(state.range(0)));
    Ripemd160 engine;
    unsigned char digest[kDigestSize];
    char text[kDigestTextSize];
    for (auto _ : state) {
        engine.Digest(message.data(), message.size(), digest, text);
        benchmark::DoNotOptimize(digest);
        benchmark::DoNotOptimize(text);
    }
    CountBytes(state);
}

void BM_OpensslRipemd160(benchmark::State& state) {
    const auto message = Message(static_cast<std::size_t>(state.range(0)));
    unsigned char digest[kDigestSize];
    for (auto _ : state) {
        RIPEMD160(message.data(), message.size(), digest);
        benchmark::DoNotOptimize(digest);
    }
    CountBytes(state);
}

}  // namespace

BENCHMARK(BM_Ripemd160Digest)->Arg(64)->Arg(1 << 10)->Arg(64 << 10)->Arg(16 << 20);
BENCHMARK(BM_OpensslRipemd160)->Arg(64)->Arg(1 << 10)->Arg(64 << 10)->Arg(16 << 20);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::AddCustomContext("core_clock_mhz", std::to_string(coreHz / 1e6));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
