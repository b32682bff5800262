#include "digest/EngineTable.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "digest/EnginePath.h"
#include "digest/Ripemd160Lanes.h"
#include "support/TempDir.h"

namespace {

// The CPU's own answer, asked here rather than of the table.
bool CpuRuns(const std::string& feature) {
    __builtin_cpu_init();
    if (feature == "avx2") return __builtin_cpu_supports("avx2");
    if (feature == "avx512f") return __builtin_cpu_supports("avx512f");
    return true;
}

// Columns: path, name, lanes, alone, CPU feature it needs (empty for none).
struct Facts {
    EnginePath path;
    const char* name;
    int lanes;
    int alone;
    const char* feature;
};
const Facts kFacts[] = {
    {EnginePath::Scalar, "scalar", 1, 1, ""},
    {EnginePath::Avx2, "avx2", 8, 2, "avx2"},
    {EnginePath::Avx512, "avx512", 16, 1, "avx512f"},
};

// " scalar" and each other engine this CPU runs, as the refusal lists them.
std::string EnginesThatRun() {
    std::string list;
    for (const Facts& f : kFacts) {
        if (CpuRuns(f.feature)) list += std::string(" ") + f.name;
    }
    return list;
}

}  // namespace

TEST(EngineTableTest, EveryEngineWithItsFactsInOrder) {
    const auto table = EngineTable();
    ASSERT_EQ(table.size(), std::size(kFacts));
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Facts& f = kFacts[i];
        SCOPED_TRACE(f.name);
        const EngineEntry& entry = table[i];
        EXPECT_EQ(entry.path, f.path);
        EXPECT_STREQ(entry.name, f.name);
        EXPECT_EQ(entry.lanes, f.lanes);
        EXPECT_EQ(entry.alone, f.alone);
        EXPECT_EQ(entry.kernel == nullptr, f.lanes == 1);
        EXPECT_EQ(&EngineEntryOf(f.path), &entry);
        // What the callers ask is the table's answer.
        EXPECT_STREQ(EnginePathName(f.path), f.name);
        EXPECT_EQ(EnginePathRuns(f.path), CpuRuns(f.feature));
        std::unique_ptr<Ripemd160Lanes> lanes;
        if (f.lanes > 1 && CpuRuns(f.feature)) {
            lanes.reset(Ripemd160Lanes::Create(f.path));
            ASSERT_NE(lanes, nullptr);
            EXPECT_EQ(lanes->Lanes(), f.lanes);
        } else if (f.lanes == 1) {
            EXPECT_EQ(Ripemd160Lanes::Create(f.path), nullptr) << "the one-message engine is Ripemd160";
        }
    }
    // A value outside the enum reads as the one-message engine.
    EXPECT_STREQ(EnginePathName(static_cast<EnginePath>(7)), "scalar");
}

TEST(EngineTableTest, FastestIsTheLastThatRuns) {
    EnginePath expected = EnginePath::Scalar;
    for (const Facts& f : kFacts) {
        if (CpuRuns(f.feature)) expected = f.path;
    }
    EXPECT_EQ(FastestEnginePath(), expected);
}

// The refusals, word for word, into a buffer and to a stream.
TEST(EngineTableTest, RefusalTexts) {
    const std::string unknownTail = ": no such engine; use scalar, avx2 or avx512\n";
    // Columns: the choice, VORSUM_ENGINE's value, the whole text.
    struct Case {
        EngineChoice choice;
        std::string forced;
        std::string text;
    };
    const std::string longName(1000, 'x');
    const Case cases[] = {
        {EngineChoice::Unknown, "sse", "VORSUM_ENGINE=sse" + unknownTail},
        {EngineChoice::Unknown, "AVX2", "VORSUM_ENGINE=AVX2" + unknownTail},
        {EngineChoice::Unknown, longName, "VORSUM_ENGINE=" + longName + unknownTail},
        {EngineChoice::Unsupported, "avx512",
         "VORSUM_ENGINE=avx512: this CPU cannot run that engine; it runs" + EnginesThatRun() + "\n"},
        {EngineChoice::Chosen, "avx2", ""},
    };
    const TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.forced.substr(0, 20));
        char buffer[2048];
        EXPECT_EQ(WriteEngineRefusal(c.choice, c.forced.c_str(), buffer, sizeof buffer), c.text.size());
        EXPECT_EQ(std::string(buffer), c.text);

        const std::string path = (dir.Path() / "refusal").string();
        std::FILE* stream = std::fopen(path.c_str(), "wb");
        ASSERT_NE(stream, nullptr);
        WriteEngineRefusal(c.choice, c.forced.c_str(), stream);
        ASSERT_EQ(std::fclose(stream), 0);
        std::ifstream in(path, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.text);
    }
}

// Into a buffer too small the text is cut as snprintf cuts it, and its whole length still told.
TEST(EngineTableTest, RefusalIntoASmallBuffer) {
    const std::string text = "VORSUM_ENGINE=sse: no such engine; use scalar, avx2 or avx512\n";
    // Columns: buffer size, what it holds after.
    struct Case {
        std::size_t size;
        std::string held;
    };
    const Case cases[] = {
        {1, ""},
        {10, "VORSUM_EN"},
        {15, "VORSUM_ENGINE="},
        {17, "VORSUM_ENGINE=ss"},
        {text.size(), text.substr(0, text.size() - 1)},
        {text.size() + 1, text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        char buffer[128];
        std::fill(std::begin(buffer), std::end(buffer), '#');
        EXPECT_EQ(WriteEngineRefusal(EngineChoice::Unknown, "sse", buffer, c.size), text.size());
        EXPECT_EQ(std::string(buffer), c.held);
        EXPECT_EQ(buffer[c.size], '#') << "nothing written past the buffer";
    }
    EXPECT_EQ(WriteEngineRefusal(EngineChoice::Unknown, "sse", nullptr, 0), text.size());
}
