// The cost of filing records into the FileList as the driver does: one Add per file, in the order
// the walk yields them, into a list made as the driver makes it (2048 slots, growing by 512).
//
// Orders: "shuffled" (a fixed shuffle, as a hashed directory such as ext4's yields names),
// "sorted" (every Add appends) and "reversed" (every Add inserts at the front). With the
// environment variable VORSUM_BENCH_DIR naming a directory, a fourth case takes that directory's
// names in the very order it lists them.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "collections/FileList.h"
#include "collections/FileRecord.h"

namespace {

std::vector<std::string> NumberedNames(int count) {
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(count));
    char name[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "f%06d.dat", i);
        names.emplace_back(name);
    }
    return names;
}

// Records are allocated one by one, in walk order, as the driver allocates them.
std::vector<FileRecord*> Records(const std::vector<std::string>& names) {
    std::vector<FileRecord*> records;
    records.reserve(names.size());
    for (const std::string& name : names) {
        auto* record = static_cast<FileRecord*>(std::calloc(1, sizeof(FileRecord)));
        if (record == nullptr) break;
        std::strncpy(record->name, name.c_str(), MAX_PATH - 1);
        records.push_back(record);
    }
    return records;
}

void FreeRecords(std::vector<FileRecord*>& records) {
    for (FileRecord* record : records) std::free(record);
    records.clear();
}

// The list does not own the records here, so each round refiles the same ones; Add costs the
// same either way, only the list's destruction differs.
void FileAll(benchmark::State& state, std::vector<FileRecord*>& records) {
    for (auto _ : state) {
        FileList list(kFileListInitialCapacity, kFileListGrowBy, false, true);
        for (FileRecord* record : records) {
            if (list.Add(record) < 0) {
                state.SkipWithError("Add refused a record");
                break;
            }
        }
        benchmark::DoNotOptimize(list.Count());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(records.size()));
    FreeRecords(records);
}

void BM_FileListAddShuffled(benchmark::State& state) {
    auto names = NumberedNames(static_cast<int>(state.range(0)));
    std::shuffle(names.begin(), names.end(), std::mt19937(20260101));
    auto records = Records(names);
    FileAll(state, records);
}

void BM_FileListAddSorted(benchmark::State& state) {
    auto records = Records(NumberedNames(static_cast<int>(state.range(0))));
    FileAll(state, records);
}

void BM_FileListAddReversed(benchmark::State& state) {
    auto names = NumberedNames(static_cast<int>(state.range(0)));
    std::reverse(names.begin(), names.end());
    auto records = Records(names);
    FileAll(state, records);
}

void BM_FileListAddDirectory(benchmark::State& state, const std::string& directory) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        std::string name = entry.path().filename().string();
        if (name.size() < MAX_PATH) names.push_back(std::move(name));
    }
    if (error) {
        state.SkipWithError("cannot list VORSUM_BENCH_DIR");
        return;
    }
    auto records = Records(names);
    FileAll(state, records);
}

}  // namespace

BENCHMARK(BM_FileListAddShuffled)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileListAddSorted)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileListAddReversed)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (const char* directory = std::getenv("VORSUM_BENCH_DIR"); directory != nullptr && *directory) {
        benchmark::RegisterBenchmark("BM_FileListAddDirectory", BM_FileListAddDirectory, std::string(directory))
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
