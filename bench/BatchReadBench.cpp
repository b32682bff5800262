// What a small file costs when the POSIX layer opens, describes and reads it by itself, beside
// its read-ahead (platform/posix/ReadAhead.h over UringBatch.h) doing the same 32 files at a
// time, and beside the Win32 calls the tool makes. Each iteration reads every file of one
// directory, in name order as the search yields them; the rate is files per second. Every
// benchmark calls the layer's own code, so what it times is what the tool runs.
//
// The files: 10,000 of 100 to 4,000 bytes (as bench/peers.sh makes them) in a temporary
// directory under TMPDIR, removed at exit; or those of VORSUM_BENCH_DIR when it is set.
//   BM_PerFile  the layer's per-file road: OpenEntryAt (openat, fstat), ReadWhole, close
//   BM_Batch    the read-ahead: opens with the batch before's closes, fstat each, reads in one
//               submission; nothing is skipped that BM_PerFile reads
//   BM_Win32    FindFirstFileA and FindNextFileA, CreateFileA of each entry, its mapping and
//               view, closed again: the whole road of a file through the layer
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/posix/EntryOpen.h"
#include "platform/posix/FileIo.h"
#include "platform/posix/ReadAhead.h"
#include "platform/posix/UringBatch.h"
#include "platform/win32.h"

namespace {

constexpr int kFiles = 10'000;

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
    WalkedEntry entry;
    if (!OpenEntryAt(directory, name, DT_REG, entry) || entry.fd < 0) return 0;
    const auto size = static_cast<std::size_t>(entry.status.st_size);
    unsigned sum = 0;
    if (size > 0 && size <= kReadLimit && ReadWhole(entry.fd, buffer, size)) sum = buffer[size - 1];
    ReleaseEntry(entry);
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
    ReadAhead* readAhead = files.names.empty() ? nullptr : ReadAhead::Make();
    if (readAhead == nullptr) {
        state.SkipWithError(files.names.empty() ? "no files" : "no io_uring");
        return;
    }
    std::vector<UringBatch::Name> list;
    for (const std::string& name : files.names) list.push_back({name.c_str(), DT_REG});
    unsigned sum = 0;
    for (auto _ : state) {
        for (std::size_t first = 0; first < list.size(); first += UringBatch::kSize) {
            const int n = static_cast<int>(std::min<std::size_t>(UringBatch::kSize, list.size() - first));
            if (!readAhead->Fill(files.directory, list.data() + first, n)) {
                state.SkipWithError("a batch failed");
                readAhead->LetGo();
                return;
            }
            for (int i = 0; i < n; ++i) {
                WalkedEntry entry;
                if (!readAhead->Entry(i, files.directory, list[first + i].name, DT_REG, entry)) continue;
                if (entry.bytes != nullptr) sum += entry.bytes[entry.status.st_size - 1];
                ReleaseEntry(entry);
            }
        }
    }
    readAhead->Stop();
    readAhead->LetGo();
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(files.names.size()));
}

void BM_Win32(benchmark::State& state) {
    const Files& files = TheFiles();
    if (files.names.empty()) {
        state.SkipWithError("no files");
        return;
    }
    const std::string pattern = files.path + "/*";
    unsigned sum = 0;
    std::int64_t seen = 0;
    for (auto _ : state) {
        WIN32_FIND_DATAA entry;
        HANDLE search = FindFirstFileA(pattern.c_str(), &entry);
        if (search == INVALID_HANDLE_VALUE) {
            state.SkipWithError("the search failed");
            return;
        }
        do {
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
            const std::string path = files.path + "/" + entry.cFileName;
            HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file == INVALID_HANDLE_VALUE) continue;
            HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
            if (mapping != nullptr) {
                const auto* view = static_cast<const unsigned char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
                if (view != nullptr) {
                    sum += view[entry.nFileSizeLow - 1];
                    UnmapViewOfFile(view);
                }
                CloseHandle(mapping);
            }
            CloseHandle(file);
            ++seen;
        } while (FindNextFileA(search, &entry));
        FindClose(search);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(seen);
}

}  // namespace

BENCHMARK(BM_PerFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Batch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Win32)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
