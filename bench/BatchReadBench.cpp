// What a small file costs when the POSIX layer opens, describes and reads it by itself, beside
// the io_uring batch (platform/posix/UringBatch.h) doing the same 32 files at a time. Each
// iteration reads every file of one directory, in name order as the search yields them; the
// rate is files per second.
//
// The files: 10,000 of 100 to 4,000 bytes (as bench/peers.sh makes them) in a temporary
// directory under TMPDIR, removed at exit; or those of VORSUM_BENCH_DIR when it is set.
//   BM_PerFile  openat, fstat, pread whole into one reused buffer, close: the layer today
//   BM_Batch    the batch: opens with the batch before's closes, fstat each, reads in one
//               submission; nothing is skipped that BM_PerFile reads
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/posix/UringBatch.h"

namespace {

constexpr std::size_t kReadLimit = 64 * 1024;
constexpr int kFiles = 10'000;
constexpr int kOpenFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

alignas(64) unsigned char buffer[kReadLimit];

// The regular files of one directory, sorted, and the directory open.
class Files {
public:
    Files() {
        const char* given = std::getenv("VORSUM_BENCH_DIR");
        if (given != nullptr && *given != '\0') {
            path = given;
        } else if (!Make()) {
            return;
        }
        directory = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* listing = opendir(path.c_str());
        if (listing == nullptr) return;
        while (const dirent* item = readdir(listing)) {
            if (item->d_type == DT_REG) names.emplace_back(item->d_name);
        }
        closedir(listing);
        std::sort(names.begin(), names.end());
    }
    ~Files() {
        if (directory >= 0) close(directory);
        if (made) {
            for (const std::string& name : names) unlink((path + "/" + name).c_str());
            rmdir(path.c_str());
        }
    }

    std::string path;
    std::vector<std::string> names;
    int directory = -1;

private:
    bool Make() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/vorsum-batch.XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) return false;
        path = pattern;
        made = true;
        std::vector<unsigned char> block(1 << 20);
        unsigned x = 0x9E3779B9u;
        for (unsigned char& b : block) {
            x = x * 1664525u + 1013904223u;
            b = static_cast<unsigned char>(x >> 24);
        }
        char name[32];
        for (int i = 0; i < kFiles; ++i) {
            x = x * 1664525u + 1013904223u;
            const std::size_t size = 100 + x % 3901;
            const std::size_t start = (x >> 8) % (block.size() - size);
            std::snprintf(name, sizeof name, "f%05d.dat", i);
            const int fd = open((path + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0) return false;
            const bool written = write(fd, block.data() + start, size) == static_cast<ssize_t>(size);
            close(fd);
            if (!written) return false;
        }
        return true;
    }

    bool made = false;
};

const Files& TheFiles() {
    static const Files files;
    return files;
}

unsigned ReadOne(int directory, const char* name) {
    const int fd = openat(directory, name, kOpenFlags);
    if (fd < 0) return 0;
    struct stat status;
    unsigned sum = 0;
    if (fstat(fd, &status) == 0 && status.st_size > 0 && static_cast<std::size_t>(status.st_size) <= kReadLimit) {
        const auto size = static_cast<std::size_t>(status.st_size);
        std::size_t done = 0;
        while (done < size) {
            const ssize_t got = pread(fd, buffer + done, size - done, static_cast<off_t>(done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += static_cast<std::size_t>(got);
        }
        if (done == size) sum = buffer[size - 1];
    }
    close(fd);
    return sum;
}

void BM_PerFile(benchmark::State& state) {
    const Files& files = TheFiles();
    if (files.names.empty()) {
        state.SkipWithError("no files");
        return;
    }
    unsigned sum = 0;
    for (auto _ : state) {
        for (const std::string& name : files.names) sum += ReadOne(files.directory, name.c_str());
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(files.names.size()));
}

void BM_Batch(benchmark::State& state) {
    const Files& files = TheFiles();
    UringBatch batch;
    if (files.names.empty() || !batch.Start(kReadLimit)) {
        state.SkipWithError(files.names.empty() ? "no files" : "no io_uring");
        return;
    }
    std::vector<UringBatch::Name> list;
    for (const std::string& name : files.names) list.push_back({name.c_str(), DT_REG});
    unsigned sum = 0;
    for (auto _ : state) {
        for (std::size_t first = 0; first < list.size(); first += UringBatch::kSize) {
            const int n = static_cast<int>(std::min<std::size_t>(UringBatch::kSize, list.size() - first));
            if (!batch.Fill(files.directory, list.data() + first, n)) {
                state.SkipWithError("a batch failed");
                return;
            }
            for (int i = 0; i < n; ++i) {
                const UringBatch::Entry& entry = batch.At(i);
                if (entry.bytes != nullptr) sum += entry.bytes[entry.status.st_size - 1];
            }
        }
    }
    batch.Flush();
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(files.names.size()));
}

}  // namespace

BENCHMARK(BM_PerFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Batch)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
