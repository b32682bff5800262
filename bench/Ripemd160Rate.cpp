// The engine alone, timed with the standard clock: the one benchmark that also builds for Windows,
// where no Google Benchmark is at hand, so the 32-bit and 64-bit builds can be run side by side
// under Wine on one machine. Prints the median rate of its passes and the digest of the buffer (the
// same on every build: a check that both timed the same work). With an engine named as
// VORSUM_ENGINE names it, the buffer is cut into one message per lane, digested together, and each
// lane's digest is checked against the one-message engine's.
//   usage: vorsum_engine_rate [MiB [passes [scalar|avx2|avx512]]]     (64 MiB, 9 passes, scalar)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "digest/Ripemd160.h"
#include "digest/Ripemd160Lanes.h"

int main(int argc, char** argv) {
    const long mebibytes = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 64;
    const long passes = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 9;
    EnginePath path = EnginePath::Scalar;
    if (mebibytes < 1 || passes < 1 ||
        (argc > 3 && ChooseEnginePath(argv[3], path) != EngineChoice::Chosen)) {
        std::fprintf(stderr, "usage: vorsum_engine_rate [MiB [passes [scalar|avx2|avx512]]]"
                             " (an engine this CPU runs)\n");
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

    Ripemd160Lanes* lanes = Ripemd160Lanes::Create(path);
    std::vector<Ripemd160Job> jobs(lanes != nullptr ? static_cast<std::size_t>(lanes->Lanes()) : 0);
    const std::size_t part = jobs.empty() ? 0 : message.size() / jobs.size();
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        jobs[i].data = message.data() + i * part;
        jobs[i].length = part;
        jobs[i].last = true;
    }
    std::vector<double> rates;
    for (long pass = 0; pass < passes; ++pass) {
        const auto start = std::chrono::steady_clock::now();
        if (lanes != nullptr) {
            for (Ripemd160Job& job : jobs) {
                job.Begin();
                lanes->Submit(&job);
            }
            while (lanes->Flush() != nullptr) {
            }
        } else {
            engine.Digest(message.data(), message.size(), digest, text);
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rates.push_back(static_cast<double>(message.size()) / seconds / 1e6);
    }
    std::sort(rates.begin(), rates.end());
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        engine.Digest(jobs[i].data, jobs[i].length, digest, text);
        if (std::string(text) != jobs[i].text) {
            std::fprintf(stderr, "lane %d: %s, the one-message engine %s\n", static_cast<int>(i),
                         jobs[i].text, text);
            return 1;
        }
    }
    delete lanes;
    std::printf("%s, %ld MiB, %ld passes: median %.1f MB/s (min %.1f, max %.1f)  %s\n",
                EnginePathName(path), mebibytes, passes, rates[rates.size() / 2], rates.front(), rates.back(), text);
    return 0;
}
