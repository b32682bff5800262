#include "digest/EnginePath.h"

#include <cstring>
#include <initializer_list>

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

}  // namespace

const char* EnginePathName(EnginePath path) {
    switch (path) {
    case EnginePath::Avx2:
        return "avx2";
    case EnginePath::Avx512:
        return "avx512";
    case EnginePath::Scalar:
        break;
    }
    return "scalar";
}

bool EnginePathRuns(EnginePath path) {
    switch (path) {
    case EnginePath::Avx2:
        return Cpu().avx2;
    case EnginePath::Avx512:
        return Cpu().avx512;
    case EnginePath::Scalar:
        break;
    }
    return true;
}

EnginePath FastestEnginePath() {
    if (EnginePathRuns(EnginePath::Avx512)) return EnginePath::Avx512;
    if (EnginePathRuns(EnginePath::Avx2)) return EnginePath::Avx2;
    return EnginePath::Scalar;
}

EngineChoice ChooseEnginePath(const char* forced, EnginePath& path) {
    if (forced == nullptr || *forced == '\0') {
        path = FastestEnginePath();
        return EngineChoice::Chosen;
    }
    for (EnginePath p : {EnginePath::Scalar, EnginePath::Avx2, EnginePath::Avx512}) {
        if (std::strcmp(forced, EnginePathName(p)) == 0) {
            if (!EnginePathRuns(p)) return EngineChoice::Unsupported;
            path = p;
            return EngineChoice::Chosen;
        }
    }
    return EngineChoice::Unknown;
}
