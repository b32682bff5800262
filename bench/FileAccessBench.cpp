// What one file costs the POSIX layer before the digest: the walk's stat, then open, map, touch
// each page, unmap and close through MappedFile, as HashFile does. Beside it, the same files
// opened and read into a buffer (what rhash and openssl do), and opened and closed only, so the
// mapping's own share can be read off.
//
// The files are those of the directory named by VORSUM_BENCH_DIR (default: the current one);
// keep them cached. Times are per round over all files; the "per_file" counter is per file.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "fileaccess/MappedFile.h"

namespace {

std::vector<std::string> FileNames(const std::string& directory) {
    std::vector<std::string> names;
    DIR* listing = opendir(directory.c_str());
    if (listing == nullptr) return names;
    const int dirFd = dirfd(listing);
    while (const dirent* item = readdir(listing)) {
        struct stat status;
        if (fstatat(dirFd, item->d_name, &status, 0) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
            names.push_back(directory + "/" + item->d_name);
        }
    }
    closedir(listing);
    return names;
}

const std::vector<std::string>& Files() {
    static const std::vector<std::string> files = [] {
        const char* directory = std::getenv("VORSUM_BENCH_DIR");
        return FileNames(directory != nullptr && *directory ? directory : ".");
    }();
    return files;
}

template <typename Body>
void EachFile(benchmark::State& state, Body body) {
    const auto& files = Files();
    if (files.empty()) {
        state.SkipWithError("no files: set VORSUM_BENCH_DIR to a directory of files");
        return;
    }
    unsigned sum = 0;
    for (auto _ : state) {
        for (const std::string& file : files) {
            struct stat status;
            if (stat(file.c_str(), &status) != 0) continue;  // the walk's stat
            sum += body(file.c_str());
        }
    }
    benchmark::DoNotOptimize(sum);
    state.counters["per_file"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(files.size()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_StatOnly(benchmark::State& state) {
    EachFile(state, [](const char*) { return 0u; });
}

void BM_OpenClose(benchmark::State& state) {
    EachFile(state, [](const char* name) {
        const int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) return 0u;
        struct stat status;
        fstat(fd, &status);
        close(fd);
        return 1u;
    });
}

void BM_OpenRead(benchmark::State& state) {
    EachFile(state, [](const char* name) {
        static unsigned char buffer[1 << 16];
        const int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) return 0u;
        struct stat status;
        fstat(fd, &status);
        unsigned sum = 0;
        for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) sum += buffer[0];
        close(fd);
        return sum;
    });
}

void BM_MappedFile(benchmark::State& state) {
    MappedFile mapped;
    EachFile(state, [&mapped](const char* name) {
        if (!mapped.Open(name)) return 0u;
        unsigned sum = 0;
        const unsigned char* view = mapped.View();
        for (FileSize i = 0; i < mapped.Size(); i += 4096) sum += view[i];
        mapped.Close();
        return sum;
    });
}

}  // namespace

BENCHMARK(BM_StatOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenClose)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MappedFile)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
