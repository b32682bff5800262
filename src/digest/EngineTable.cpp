#include "digest/EngineTable.h"

#include <cstddef>

namespace {

struct Features {
    bool avx2;
    bool avx512;
};

// The compiler's CPU check reads cpuid and also whether the system saves the wider registers
// (XGETBV), which a CPU that has the instructions may still lack.
Features Detect() {
    __builtin_cpu_init();
    Features f;
    f.avx2 = __builtin_cpu_supports("avx2");
    // The 512-bit kernel uses the foundation subset only (adds, rotations, the three-input
    // boolean instruction, shuffles).
    f.avx512 = __builtin_cpu_supports("avx512f");
    return f;
}

const Features& Cpu() {
    static const Features features = Detect();
    return features;
}

bool Always() { return true; }
bool CpuHasAvx2() { return Cpu().avx2; }
bool CpuHasAvx512() { return Cpu().avx512; }

// A block takes about 450 cycles in one lane alone, about 1,250 in 8 lanes of AVX2 and 870 in 16
// of AVX-512 (bench/README.md): hence each engine's alone.
constexpr EngineEntry kEngines[] = {
    {EnginePath::Scalar, "scalar", 1, 1, Always, nullptr},
    {EnginePath::Avx2, "avx2", 8, 2, CpuHasAvx2, CompressLanesAvx2},
    {EnginePath::Avx512, "avx512", 16, 1, CpuHasAvx512, CompressLanesAvx512},
};

constexpr bool InEnumOrder() {
    for (std::size_t i = 0; i < std::size(kEngines); ++i) {
        if (kEngines[i].path != static_cast<EnginePath>(i)) return false;
    }
    return true;
}
static_assert(InEnumOrder(), "one entry per EnginePath, in the enum's order");

constexpr bool LanesFit() {
    for (const EngineEntry& engine : kEngines) {
        if (engine.lanes < 1 || engine.lanes > kMaxLanes) return false;
        if ((engine.kernel == nullptr) != (engine.lanes == 1)) return false;
    }
    return true;
}
static_assert(LanesFit(), "a kernel for every engine of more than one lane, within kMaxLanes");

}  // namespace

std::span<const EngineEntry> EngineTable() { return kEngines; }

const EngineEntry& EngineEntryOf(EnginePath path) {
    const std::size_t index = static_cast<std::size_t>(path);
    return index < std::size(kEngines) ? kEngines[index] : kEngines[0];
}
