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
#include "DigestRate.h"
#include "digest/Ripemd160.h"

namespace {

// Measured during static initialisation, before main starts any benchmark. Where it is 0, no cpb
// counter is reported.
const double coreHz = CoreClockHz();

// Call it after the timing loop, when iterations() holds the full count. At 3 GHz, 1e9 bytes
// digested in one second come out as a cpb of 3.
void CountBytes(benchmark::State& state) {
    CountDigestedBytes(state, static_cast<double>(state.range(0)), coreHz);
}

std::vector<unsigned char> Message(std::size_t length) { return BenchMessage(length); }

void BM_Ripemd160Digest(benchmark::State& state) {
    const auto message = Message(static_cast<std::size_t>(state.range(0)));
    // One engine serves all iterations, so its construction is not timed.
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

// Padding weighs most on the shortest message: 64 bytes take two 64-byte blocks, while 1 KiB takes
// 17 instead of 16. Both benchmarks use the same lengths so their rows can be compared.
BENCHMARK(BM_Ripemd160Digest)->Arg(64)->Arg(1 << 10)->Arg(64 << 10)->Arg(16 << 20);
BENCHMARK(BM_OpensslRipemd160)->Arg(64)->Arg(1 << 10)->Arg(64 << 10)->Arg(16 << 20);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Added before the run, because the context is printed ahead of the results.
    benchmark::AddCustomContext("core_clock_mhz", std::to_string(coreHz / 1e6));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
