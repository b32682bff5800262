#include "digest/EngineTable.h"

#include <cstddef>
#include <cstring>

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

// Whether a kernel goes with every engine of more than one lane is a test's to check: a
// function's address is no constant where a sanitizer's build instruments it.
constexpr bool LanesFit() {
    for (const EngineEntry& engine : kEngines) {
        if (engine.lanes < 1 || engine.lanes > kMaxLanes) return false;
    }
    return true;
}
static_assert(LanesFit(), "every engine's lanes within kMaxLanes");

}  // namespace

std::span<const EngineEntry> EngineTable() { return kEngines; }

const EngineEntry& EngineEntryOf(EnginePath path) {
    const std::size_t index = static_cast<std::size_t>(path);
    return index < std::size(kEngines) ? kEngines[index] : kEngines[0];
}

namespace {

// Where a refusal's text goes, piece by piece.
class RefusalSink {
public:
    virtual ~RefusalSink() {}
    virtual void Put(const char* text) = 0;
};

class BufferSink : public RefusalSink {
public:
    BufferSink(char* buffer, std::size_t size) : buffer(buffer), size(size) {
        if (size > 0) buffer[0] = '\0';
    }
    void Put(const char* text) override {
        const std::size_t length = std::strlen(text);
        if (size > 0 && written + 1 < size) {
            const std::size_t room = size - 1 - written;
            const std::size_t taken = length < room ? length : room;
            std::memcpy(buffer + written, text, taken);
            buffer[written + taken] = '\0';
        }
        written += length;
    }
    std::size_t Written() const { return written; }

private:
    char* buffer;
    std::size_t size;
    std::size_t written = 0;
};

class StreamSink : public RefusalSink {
public:
    explicit StreamSink(std::FILE* stream) : stream(stream) {}
    void Put(const char* text) override { std::fputs(text, stream); }

private:
    std::FILE* stream;
};

void WriteRefusal(EngineChoice choice, const char* forced, RefusalSink& sink) {
    if (choice == EngineChoice::Chosen) return;
    sink.Put("VORSUM_ENGINE=");
    sink.Put(forced == nullptr ? "" : forced);
    const std::span<const EngineEntry> engines = EngineTable();
    if (choice == EngineChoice::Unknown) {
        sink.Put(": no such engine; use ");
        for (std::size_t i = 0; i < engines.size(); ++i) {
            if (i > 0) sink.Put(i + 1 == engines.size() ? " or " : ", ");
            sink.Put(engines[i].name);
        }
    } else {
        sink.Put(": this CPU cannot run that engine; it runs");
        for (const EngineEntry& engine : engines) {
            if (!engine.runs()) continue;
            sink.Put(" ");
            sink.Put(engine.name);
        }
    }
    sink.Put("\n");
}

}  // namespace

const char* EnginePathName(EnginePath path) { return EngineEntryOf(path).name; }

bool EnginePathRuns(EnginePath path) { return EngineEntryOf(path).runs(); }

EnginePath FastestEnginePath() {
    const std::span<const EngineEntry> engines = EngineTable();
    for (std::size_t i = engines.size(); i-- > 0;) {
        if (engines[i].runs()) return engines[i].path;
    }
    return EnginePath::Scalar;
}

EngineChoice ChooseEnginePath(const char* forced, EnginePath& path) {
    if (forced == nullptr || *forced == '\0') {
        path = FastestEnginePath();
        return EngineChoice::Chosen;
    }
    for (const EngineEntry& engine : EngineTable()) {
        if (std::strcmp(forced, engine.name) == 0) {
            if (!engine.runs()) return EngineChoice::Unsupported;
            path = engine.path;
            return EngineChoice::Chosen;
        }
    }
    return EngineChoice::Unknown;
}

std::size_t WriteEngineRefusal(EngineChoice choice, const char* forced, char* buffer, std::size_t size) {
    BufferSink sink(buffer, size);
    WriteRefusal(choice, forced, sink);
    return sink.Written();
}

void WriteEngineRefusal(EngineChoice choice, const char* forced, std::FILE* stream) {
    StreamSink sink(stream);
    WriteRefusal(choice, forced, sink);
}
