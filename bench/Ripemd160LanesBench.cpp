// The lanes engine's rate per path, beside the one-message engine (Ripemd160Bench.cpp): messages
// of one length with every lane busy and with half of them, and streams of mixed small messages
// that keep refilling the lanes. Bytes per second, and cycles per byte at the measured core clock.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "CoreClock.h"
#include "DigestRate.h"
#include "digest/Ripemd160.h"
#include "digest/Ripemd160Lanes.h"

namespace {

const double coreHz = CoreClockHz();

void CountBytes(benchmark::State& state, double bytesPerIteration) {
    CountDigestedBytes(state, bytesPerIteration, coreHz);
}

std::vector<unsigned char> Bytes(std::size_t length) { return BenchMessage(length); }

// Each message whole, as one job; submitted in order, the lanes refilled as they finish.
void DigestAll(Ripemd160Lanes& lanes, std::vector<Ripemd160Job>& jobs) {
    for (Ripemd160Job& job : jobs) {
        job.Begin();
        benchmark::DoNotOptimize(lanes.Submit(&job));
    }
    while (lanes.Flush() != nullptr) {
    }
}

// Messages of one length, lanes / divisor of them at a time: each round fills that many lanes and
// flushes them, so the idle lanes of a half-full engine are paid for.
void LanesOneLength(benchmark::State& state, EnginePath path, int divisor) {
    if (!EnginePathRuns(path)) {
        state.SkipWithError("this CPU does not run the path");
        return;
    }
    std::unique_ptr<Ripemd160Lanes> lanes(Ripemd160Lanes::Create(path));
    const std::size_t length = static_cast<std::size_t>(state.range(0));
    const int busy = lanes->Lanes() / divisor;
    const std::vector<unsigned char> bytes = Bytes(length * static_cast<std::size_t>(busy));
    std::vector<Ripemd160Job> jobs(static_cast<std::size_t>(busy));
    for (int i = 0; i < busy; ++i) {
        jobs[i].data = bytes.data() + length * static_cast<std::size_t>(i);
        jobs[i].length = length;
        jobs[i].last = true;
    }
    for (auto _ : state) {
        DigestAll(*lanes, jobs);
    }
    state.counters["lanes"] = busy;
    CountBytes(state, static_cast<double>(length) * busy);
}

// 2,000 messages of pseudo-random lengths from shortest to longest, every lane kept busy by
// refills: the shape of a folder of small files.
void LanesMixedLengths(benchmark::State& state, EnginePath path) {
    std::unique_ptr<Ripemd160Lanes> lanes;
    if (path != EnginePath::Scalar) {
        if (!EnginePathRuns(path)) {
            state.SkipWithError("this CPU does not run the path");
            return;
        }
        lanes.reset(Ripemd160Lanes::Create(path));
    }
    const std::size_t shortest = static_cast<std::size_t>(state.range(0));
    const std::size_t longest = static_cast<std::size_t>(state.range(1));
    std::vector<std::size_t> lengths(2000);
    std::size_t total = 0;
    std::uint32_t x = 12345;
    for (std::size_t& length : lengths) {
        x = x * 1664525u + 1013904223u;
        length = shortest + (x >> 8) % (longest - shortest + 1);
        total += length;
    }
    const std::vector<unsigned char> bytes = Bytes(total);
    std::vector<Ripemd160Job> jobs(lengths.size());
    std::size_t at = 0;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        jobs[i].data = bytes.data() + at;
        jobs[i].length = lengths[i];
        jobs[i].last = true;
        at += lengths[i];
    }
    Ripemd160 scalar;
    for (auto _ : state) {
        if (lanes) {
            DigestAll(*lanes, jobs);
        } else {
            for (Ripemd160Job& job : jobs) {
                scalar.Digest(job.data, job.length, job.digest, job.text);
            }
        }
        benchmark::DoNotOptimize(jobs.data());
    }
    CountBytes(state, static_cast<double>(total));
}

void Register() {
    for (EnginePath path : {EnginePath::Avx2, EnginePath::Avx512}) {
        const std::string name = EnginePathName(path);
        for (int divisor : {1, 2}) {
            benchmark::RegisterBenchmark(("BM_Lanes/" + name + (divisor == 1 ? "/full" : "/half")).c_str(),
                                         LanesOneLength, path, divisor)
                ->Arg(64)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);
        }
    }
    for (EnginePath path : {EnginePath::Scalar, EnginePath::Avx2, EnginePath::Avx512}) {
        benchmark::RegisterBenchmark(("BM_LanesMixed/" + std::string(EnginePathName(path))).c_str(),
                                     LanesMixedLengths, path)
            ->Args({1, 300})->Args({100, 4000});
    }
}

}  // namespace

int main(int argc, char** argv) {
    Register();
    benchmark::Initialize(&argc, argv);
    benchmark::AddCustomContext("core_clock_mhz", std::to_string(coreHz / 1e6));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
