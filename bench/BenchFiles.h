// The files the file access benchmarks run over: made here by size, or found in VORSUM_BENCH_DIR.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

// Names relative to one open directory, visited in turn.
struct FileSet {
    int directory = -1;
    std::vector<std::string> names;
};

// Files of one size in KiB, enough of them to span 64 MiB (more than the last-level cache), made
// in a temporary directory under TMPDIR on the first call and removed with it at exit; null when
// they could not all be made.
const FileSet* FilesOfSize(std::size_t kib);

// The regular, non-empty files of the directory VORSUM_BENCH_DIR; null when it is not set or
// holds none.
const FileSet* BenchDirectory();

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
