// What one file costs the POSIX layer, made of the system calls the layer makes, so that the two
// ways it reads a file can be set side by side. Every time is per file.
//
// By size, 4 to 256 KiB, on files made here (a temporary directory under TMPDIR, removed at exit;
// enough files of each size to span 64 MiB, more than the last-level cache, visited in turn):
//   BM_Read        openat, fstat, pread whole into one reused buffer, close: a file of at most
//                  64 KiB, as the layer reads it
//   BM_Map         openat, fstat, mmap, touch every page, munmap, close: a larger one
//   BM_ReadDigest  BM_Read with the digest of the buffer: the whole of a small file's cost
//   BM_MapDigest   BM_Map with what the layer adds around a mapping (the SIGBUS guard's two
//                  sigaction calls, the fstat that checks the file still holds its bytes) and the
//                  digest, which touches the pages itself
//
// Over the files of the directory VORSUM_BENCH_DIR, when it is set (keep them cached):
//   BM_DirFstatat    fstatat only: what the walk did per entry before it opened the files
//   BM_DirOpenFstat  openat, fstat, close: what the walk does per entry now
//   BM_DirRead       the same with pread in 256 KiB pieces: how files of at most 64 KiB are read
//   BM_DirMap        the same with mmap, touch every page, munmap: how every file was read before
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "digest/Ripemd160.h"

namespace {

constexpr std::size_t kBufferSize = 256 * 1024;
constexpr std::size_t kSpan = 64 * 1024 * 1024;
constexpr std::size_t kPage = 4096;
constexpr int kOpenFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

alignas(64) unsigned char buffer[kBufferSize];

// Names relative to one open directory, visited in turn.
struct FileSet {
    int directory = -1;
    std::vector<std::string> names;
};

// Reads all of fd from its start, as the layer does; the byte count, or 0 on a failure.
std::size_t ReadWhole(int fd, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = pread(fd, buffer + done, length - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return 0;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

unsigned TouchPages(const unsigned char* view, std::size_t length) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < length; i += kPage) sum += view[i];
    return sum;
}

// The files made for the sweep, by size in KiB; removed with their directory at exit.
class MadeFiles {
public:
    ~MadeFiles() {
        for (const auto& [size, set] : sets) {
            for (const std::string& name : set.names) unlinkat(set.directory, name.c_str(), 0);
            close(set.directory);
        }
        for (const std::string& directory : directories) rmdir(directory.c_str());
        if (!root.empty()) rmdir(root.c_str());
    }

    // The files of kib KiB, made on the first call; null when they could not all be made.
    const FileSet* Of(std::size_t kib) {
        if (auto found = ready.find(kib); found != ready.end()) return found->second ? &sets[kib] : nullptr;
        ready[kib] = Make(kib);
        return ready[kib] ? &sets[kib] : nullptr;
    }

private:
    bool Make(std::size_t kib) {
        if (root.empty() && !MakeRoot()) return false;
        const std::string directory = root + "/" + std::to_string(kib) + "k";
        if (mkdir(directory.c_str(), 0700) != 0) return false;
        directories.push_back(directory);
        FileSet& set = sets[kib];
        set.directory = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (set.directory < 0) return false;
        const std::size_t size = kib * 1024;
        std::vector<unsigned char> bytes(size);
        unsigned x = 0x9E3779B9u + static_cast<unsigned>(kib);
        for (unsigned char& b : bytes) {
            x = x * 1664525u + 1013904223u;
            b = static_cast<unsigned char>(x >> 24);
        }
        const std::size_t count = kSpan / size;
        char name[32];
        for (std::size_t i = 0; i < count; ++i) {
            std::snprintf(name, sizeof name, "f%06zu", i);
            const int fd = openat(set.directory, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0) return false;
            set.names.emplace_back(name);
            bytes[0] = static_cast<unsigned char>(i);  // no two files alike
            const bool written = write(fd, bytes.data(), size) == static_cast<ssize_t>(size);
            close(fd);
            if (!written) return false;
        }
        // Written back now, not during the timing; the pages stay cached.
        syncfs(set.directory);
        return true;
    }

    bool MakeRoot() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/vorsum-access.XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) return false;
        root = pattern;
        return true;
    }

    std::string root;
    std::vector<std::string> directories;
    std::map<std::size_t, FileSet> sets;
    std::map<std::size_t, bool> ready;
};

MadeFiles madeFiles;

const FileSet* BenchDirectory() {
    static const FileSet set = [] {
        FileSet found;
        const char* name = std::getenv("VORSUM_BENCH_DIR");
        if (name == nullptr || *name == '\0') return found;
        DIR* listing = opendir(name);
        if (listing == nullptr) return found;
        while (const dirent* item = readdir(listing)) {
            struct stat status;
            if (fstatat(dirfd(listing), item->d_name, &status, 0) == 0 && S_ISREG(status.st_mode) &&
                status.st_size > 0) {
                found.names.emplace_back(item->d_name);
            }
        }
        closedir(listing);
        found.directory = open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        return found;
    }();
    return set.directory >= 0 && !set.names.empty() ? &set : nullptr;
}

// Runs body(directory, name) once per iteration, on the files of set in turn.
template <typename Body>
void EachFile(benchmark::State& state, const FileSet* set, Body body) {
    if (set == nullptr) {
        state.SkipWithError("no files (for the directory cases, set VORSUM_BENCH_DIR)");
        return;
    }
    std::size_t next = 0;
    unsigned sum = 0;
    for (auto _ : state) {
        sum += body(set->directory, set->names[next].c_str());
        if (++next == set->names.size()) next = 0;
    }
    benchmark::DoNotOptimize(sum);
}

// openat and fstat, as the walk opens a regular file; -1 on a failure.
int OpenEntry(int directory, const char* name, struct stat& status) {
    const int fd = openat(directory, name, kOpenFlags);
    if (fd >= 0 && fstat(fd, &status) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

unsigned Read(int directory, const char* name) {
    struct stat status;
    const int fd = OpenEntry(directory, name, status);
    if (fd < 0) return 0;
    const std::size_t got = ReadWhole(fd, static_cast<std::size_t>(status.st_size));
    close(fd);
    return got > 0 ? buffer[got - 1] : 0u;
}

unsigned Map(int directory, const char* name) {
    struct stat status;
    const int fd = OpenEntry(directory, name, status);
    if (fd < 0) return 0;
    const auto length = static_cast<std::size_t>(status.st_size);
    unsigned sum = 0;
    void* view = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
    if (view != MAP_FAILED) {
        sum = TouchPages(static_cast<const unsigned char*>(view), length);
        munmap(view, length);
    }
    close(fd);
    return sum;
}

void IgnoreBusError(int, siginfo_t*, void*) {}

Ripemd160 engine;
unsigned char digest[kDigestSize];
char digestText[kDigestTextSize];

unsigned ReadDigest(int directory, const char* name) {
    struct stat status;
    const int fd = OpenEntry(directory, name, status);
    if (fd < 0) return 0;
    const std::size_t got = ReadWhole(fd, static_cast<std::size_t>(status.st_size));
    engine.Digest(buffer, got, digest, digestText);
    close(fd);
    return digest[0];
}

unsigned MapDigest(int directory, const char* name) {
    struct stat status;
    const int fd = OpenEntry(directory, name, status);
    if (fd < 0) return 0;
    const auto length = static_cast<std::size_t>(status.st_size);
    void* view = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
    if (view != MAP_FAILED) {
        struct sigaction guard {}, previous;
        guard.sa_sigaction = IgnoreBusError;
        guard.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&guard.sa_mask);
        sigaction(SIGBUS, &guard, &previous);
        engine.Digest(static_cast<const unsigned char*>(view), length, digest, digestText);
        sigaction(SIGBUS, &previous, nullptr);
        struct stat after;
        fstat(fd, &after);
        munmap(view, length);
    }
    close(fd);
    return digest[0];
}

void BySize(benchmark::State& state, unsigned (*body)(int, const char*)) {
    EachFile(state, madeFiles.Of(static_cast<std::size_t>(state.range(0))), body);
}

void BM_Read(benchmark::State& state) { BySize(state, Read); }
void BM_Map(benchmark::State& state) { BySize(state, Map); }
void BM_ReadDigest(benchmark::State& state) { BySize(state, ReadDigest); }
void BM_MapDigest(benchmark::State& state) { BySize(state, MapDigest); }

void BM_DirFstatat(benchmark::State& state) {
    EachFile(state, BenchDirectory(), [](int directory, const char* name) {
        struct stat status;
        return fstatat(directory, name, &status, 0) == 0 ? 1u : 0u;
    });
}

void BM_DirOpenFstat(benchmark::State& state) {
    EachFile(state, BenchDirectory(), [](int directory, const char* name) {
        struct stat status;
        const int fd = OpenEntry(directory, name, status);
        if (fd < 0) return 0u;
        close(fd);
        return 1u;
    });
}

void BM_DirRead(benchmark::State& state) {
    EachFile(state, BenchDirectory(), [](int directory, const char* name) {
        struct stat status;
        const int fd = OpenEntry(directory, name, status);
        if (fd < 0) return 0u;
        unsigned sum = 0;
        for (off_t at = 0; at < status.st_size; at += static_cast<off_t>(kBufferSize)) {
            const ssize_t got = pread(fd, buffer, kBufferSize, at);
            if (got <= 0) break;
            sum += buffer[got - 1];
        }
        close(fd);
        return sum;
    });
}

void BM_DirMap(benchmark::State& state) { EachFile(state, BenchDirectory(), Map); }

void Sizes(benchmark::internal::Benchmark* bench) {
    for (const int kib : {4, 16, 32, 64, 128, 256}) bench->Arg(kib);
    bench->ArgName("KiB")->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(BM_Read)->Apply(Sizes);
BENCHMARK(BM_Map)->Apply(Sizes);
BENCHMARK(BM_ReadDigest)->Apply(Sizes);
BENCHMARK(BM_MapDigest)->Apply(Sizes);

BENCHMARK(BM_DirFstatat)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirOpenFstat)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirMap)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
