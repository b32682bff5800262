// What one file costs the POSIX layer, made of the system calls the layer makes, so that the two
// ways it reads a file can be set side by side. Every time is per file.
//
// The reads and opens are the layer's own (OpenEntryAt, ReadWhole); only the mapping of every file,
// how the layer read before, is written out here.
//
// By size, 4 to 256 KiB, on files made here (bench/BenchFiles.h):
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
#include <cstring>
#include <string>

#include <benchmark/benchmark.h>

#include "BenchFiles.h"
#include "digest/Ripemd160.h"
#include "platform/posix/Views.h"
#include "platform/posix/EntryOpen.h"
#include "platform/posix/FileIo.h"

namespace {

constexpr std::size_t kBufferSize = 256 * 1024;
constexpr std::size_t kPage = 4096;

alignas(64) unsigned char buffer[kBufferSize];

unsigned TouchPages(const unsigned char* view, std::size_t length) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < length; i += kPage) sum += view[i];
    return sum;
}

// The layer's own open of a regular file (openat, fstat); -1 on a failure.
int OpenEntry(int directory, const char* name, struct stat& status) {
    WalkedEntry entry;
    if (!OpenEntryAt(directory, name, DT_REG, entry)) return -1;
    status = entry.status;
    return entry.fd;
}

// The layer's own read of a whole small file; the byte count, or 0 on a failure.
std::size_t ReadFile(int fd, std::size_t length) {
    return ReadWhole(fd, buffer, length) ? length : 0;
}

unsigned Read(int directory, const char* name) {
    struct stat status;
    const int fd = OpenEntry(directory, name, status);
    if (fd < 0) return 0;
    const std::size_t got = ReadFile(fd, static_cast<std::size_t>(status.st_size));
    close(fd);
    return got > 0 ? buffer[got - 1] : 0u;
}

// How every file was read before: mapped whatever its size.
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
    const std::size_t got = ReadFile(fd, static_cast<std::size_t>(status.st_size));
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
    EachFile(state, FilesOfSize(static_cast<std::size_t>(state.range(0))), body);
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
