#include "digest/Ripemd160Lanes.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "digest/Ripemd160.h"
#include "support/OracleDigests.h"
#include "support/OracleMessages.h"
#include "support/PseudoRandom.h"
#include "support/Vectors.h"

namespace {

// How long the piece of message m that starts at offset is; the whole rest by default.
using PieceLength = std::function<std::size_t(std::size_t m, std::size_t offset, std::size_t rest)>;

std::size_t WholeRest(std::size_t, std::size_t, std::size_t rest) { return rest; }

// Digests every message through the lanes, submitting them in order and each piece again as soon
// as the engine hands its job back; the text of each message's digest, in the messages' order.
std::vector<std::string> LaneDigests(Ripemd160Lanes& lanes, const std::vector<std::string>& messages,
                                     const PieceLength& piece = WholeRest) {
    std::vector<Ripemd160Job> jobs(messages.size());
    std::vector<std::size_t> offsets(messages.size(), 0);
    std::vector<std::string> texts(messages.size());
    std::deque<std::size_t> waiting;
    for (std::size_t m = 0; m < messages.size(); ++m) {
        jobs[m].Begin();
        waiting.push_back(m);
    }
    std::size_t handedBack = 0;
    while (handedBack < messages.size()) {
        Ripemd160Job* back = nullptr;
        if (!waiting.empty()) {
            const std::size_t m = waiting.front();
            waiting.pop_front();
            const std::string& message = messages[m];
            const std::size_t rest = message.size() - offsets[m];
            const std::size_t length = piece(m, offsets[m], rest);
            Ripemd160Job& job = jobs[m];
            job.data = reinterpret_cast<const unsigned char*>(message.data()) + offsets[m];
            job.length = length;
            job.last = length == rest;
            job.owner = &offsets[m];
            offsets[m] += length;
            back = lanes.Submit(&job);
        } else {
            back = lanes.Flush();
            if (back == nullptr) {
                ADD_FAILURE() << "Flush handed nothing back with " << messages.size() - handedBack
                              << " messages unfinished";
                break;
            }
        }
        if (back == nullptr) continue;
        const std::size_t m = static_cast<std::size_t>(back - jobs.data());
        EXPECT_EQ(back->owner, &offsets[m]) << "the caller's owner pointer is kept";
        if (back->done) {
            texts[m] = back->text;
            ++handedBack;
        } else {
            waiting.push_back(m);
        }
    }
    EXPECT_EQ(lanes.Flush(), nullptr) << "every job was handed back";
    return texts;
}

std::string ScalarDigest(const std::string& message) {
    Ripemd160 engine;
    unsigned char digest[kDigestSize];
    char text[kDigestTextSize];
    engine.Digest(reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, text);
    return text;
}

void ExpectScalarDigests(const std::vector<std::string>& messages, const std::vector<std::string>& texts) {
    ASSERT_EQ(texts.size(), messages.size());
    for (std::size_t m = 0; m < messages.size(); ++m) {
        EXPECT_EQ(texts[m], ScalarDigest(messages[m])) << "message " << m << ", length "
                                                       << messages[m].size();
    }
}

// The lengths where the final block falls differently: padding and length in the last block (55),
// an extra block (56 to 63), a full block and then padding alone (64), and the same a block on.
const std::size_t kEdgeLengths[] = {0, 1, 55, 56, 63, 64, 65, 119, 120, 127, 128, 129, 183, 184, 192};

class Ripemd160LanesTest : public ::testing::TestWithParam<EnginePath> {
protected:
    void SetUp() override {
        if (!EnginePathRuns(GetParam())) {
            GTEST_SKIP() << "this CPU (or its system) does not run the " << EnginePathName(GetParam())
                         << " path";
        }
        lanes.reset(Ripemd160Lanes::Create(GetParam()));
        ASSERT_NE(lanes, nullptr);
    }
    std::unique_ptr<Ripemd160Lanes> lanes;
};

}  // namespace

TEST_P(Ripemd160LanesTest, PublishedVectorsAllInFlightTogether) {
    const auto& vectors = kPublishedVectors;
    std::vector<std::string> messages;
    for (const PublishedVector& v : vectors) {
        std::string message;
        for (int i = 0; i < v.repeat; ++i) message += v.piece;
        messages.push_back(message);
    }
    const std::vector<std::string> texts = LaneDigests(*lanes, messages);
    for (std::size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(texts[i], vectors[i].expected) << vectors[i].repeat << " x \"" << vectors[i].piece << "\"";
    }
}

// Every number of lanes in use, from one to all, each lane with another edge length, so that the
// lanes end at different blocks and idle lanes run beside busy ones.
TEST_P(Ripemd160LanesTest, EveryLaneCountWithEdgeLengths) {
    const std::size_t edges = sizeof kEdgeLengths / sizeof kEdgeLengths[0];
    for (int count = 1; count <= lanes->Lanes(); ++count) {
        SCOPED_TRACE(std::to_string(count) + " lanes in use");
        std::vector<std::string> messages;
        for (int i = 0; i < count; ++i) {
            const std::size_t length = kEdgeLengths[(static_cast<std::size_t>(i) + count) % edges];
            messages.push_back(PseudoRandom(length, static_cast<std::uint32_t>(100 * count + i)));
        }
        ExpectScalarDigests(messages, LaneDigests(*lanes, messages));
    }
}

// Many more messages than lanes, of the edge lengths and of random lengths up to a few blocks, with
// a few long ones among them: lanes end at every block and are refilled while the others run.
TEST_P(Ripemd160LanesTest, RefillsMixedLengthsWhileOtherLanesRun) {
    std::vector<std::string> messages;
    std::uint32_t x = 12345;
    for (int round = 0; round < 6; ++round) {
        for (std::size_t length : kEdgeLengths) messages.push_back(PseudoRandom(length, x++));
        for (int i = 0; i < 40; ++i) {
            x = x * 1664525u + 1013904223u;
            messages.push_back(PseudoRandom((x >> 8) % 400, x));
        }
        messages.push_back(PseudoRandom(70000 + 13 * round, x++));
    }
    ExpectScalarDigests(messages, LaneDigests(*lanes, messages));
}

// Each message given in pieces: whole windows of 4 KiB, odd lengths that leave a partial block to
// carry into the next piece, single bytes, and empty pieces.
TEST_P(Ripemd160LanesTest, MessagesInPiecesCarryPartialBlocks) {
    std::vector<std::string> messages;
    for (std::size_t length : kEdgeLengths) messages.push_back(PseudoRandom(length, 7 + length));
    for (std::size_t length : {1000, 4096, 4097, 20000, 65536 + 55}) {
        messages.push_back(PseudoRandom(length, static_cast<std::uint32_t>(length)));
    }
    // Columns: how the pieces are cut, by message, offset and what is left.
    struct Cut {
        const char* name;
        PieceLength piece;
    };
    std::size_t calls = 0;
    const Cut cuts[] = {
        {"windows of 4 KiB", [](std::size_t, std::size_t, std::size_t rest) { return rest < 4096 ? rest : 4096; }},
        {"odd pieces", [](std::size_t m, std::size_t offset, std::size_t rest) {
             const std::size_t length = 1 + (m * 37 + offset * 7) % 150;
             return length < rest ? length : rest;
         }},
        {"single bytes and empty pieces", [&calls](std::size_t, std::size_t, std::size_t rest) {
             const std::size_t length = ++calls % 3 == 0 ? 0 : 1;
             return length < rest ? length : rest;
         }},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.name);
        ExpectScalarDigests(messages, LaneDigests(*lanes, messages, cut.piece));
    }
}

// openssl as the oracle, for every length to 300 and a few large buffers, all through the lanes.
TEST_P(Ripemd160LanesTest, MatchesOpenssl) {
    const std::vector<std::string> messages = OracleMessages();
    std::string why;
    const std::vector<std::string> oracle = OracleDigests(messages, why);
    if (oracle.empty()) GTEST_SKIP() << why;
    EXPECT_EQ(LaneDigests(*lanes, messages), oracle);
}

// One message alone in the lanes is compressed outside the vector registers, by the one-message
// engine's compression: every published vector that way.
TEST_P(Ripemd160LanesTest, PublishedVectorsEachAlone) {
    for (const PublishedVector& v : kPublishedVectors) {
        std::string message;
        for (int i = 0; i < v.repeat; ++i) message += v.piece;
        const std::vector<std::string> texts = LaneDigests(*lanes, {message});
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0], v.expected) << v.repeat << " x \"" << v.piece << "\"";
    }
}

// A job submitted again while the lanes hold it comes straight back refused, not as a piece
// consumed; its piece in the lanes is digested once, and the job handed back is no longer refused.
TEST_P(Ripemd160LanesTest, SubmitOfAJobTheLanesHoldIsRefused) {
    const std::string abc = "abc";
    Ripemd160Job job;
    job.Begin();
    job.data = reinterpret_cast<const unsigned char*>(abc.data());
    job.length = abc.size();
    job.last = true;
    ASSERT_EQ(lanes->Submit(&job), nullptr) << "one job of " << lanes->Lanes() << " lanes waits";
    EXPECT_FALSE(job.refused);
    Ripemd160Job* back = lanes->Submit(&job);
    ASSERT_EQ(back, &job);
    EXPECT_TRUE(job.refused);
    EXPECT_FALSE(job.done);
    EXPECT_EQ(lanes->Flush(), &job);
    EXPECT_FALSE(job.refused);
    EXPECT_TRUE(job.done);
    EXPECT_STREQ(job.text, kDigestOfAbc) << "the refused Submit took nothing";
    EXPECT_EQ(lanes->Flush(), nullptr);

    // Handed back, it is the caller's again and taken as any job.
    job.Begin();
    EXPECT_EQ(lanes->Submit(&job), nullptr);
    EXPECT_FALSE(job.refused);
    EXPECT_EQ(lanes->Flush(), &job);
    EXPECT_STREQ(job.text, kDigestOfAbc);
}

TEST_P(Ripemd160LanesTest, EmptyEngineHandsNothingBack) {
    EXPECT_EQ(lanes->Flush(), nullptr);
    EXPECT_EQ(lanes->Submit(nullptr), nullptr);
    EXPECT_EQ(lanes->Flush(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Paths, Ripemd160LanesTest,
                         ::testing::Values(EnginePath::Avx2, EnginePath::Avx512),
                         [](const ::testing::TestParamInfo<EnginePath>& info) {
                             return std::string(EnginePathName(info.param));
                         });

TEST(EnginePathTest, ChoiceByNameOrFastest) {
    EnginePath path = EnginePath::Avx2;
    ASSERT_EQ(ChooseEnginePath(nullptr, path), EngineChoice::Chosen);
    EXPECT_EQ(path, FastestEnginePath());
    path = EnginePath::Avx2;
    ASSERT_EQ(ChooseEnginePath("", path), EngineChoice::Chosen);
    EXPECT_EQ(path, FastestEnginePath());
    EXPECT_TRUE(EnginePathRuns(EnginePath::Scalar));
    // Every path by its name: chosen where it runs, refused where it does not.
    for (EnginePath p : {EnginePath::Scalar, EnginePath::Avx2, EnginePath::Avx512}) {
        SCOPED_TRACE(EnginePathName(p));
        path = p == EnginePath::Scalar ? EnginePath::Avx2 : EnginePath::Scalar;
        const EnginePath before = path;
        const EngineChoice choice = ChooseEnginePath(EnginePathName(p), path);
        if (EnginePathRuns(p)) {
            EXPECT_EQ(choice, EngineChoice::Chosen);
            EXPECT_EQ(path, p);
        } else {
            EXPECT_EQ(choice, EngineChoice::Unsupported);
            EXPECT_EQ(path, before);
        }
    }
    // Names are exact: no other spelling, case or trailing text.
    for (const char* name : {"AVX2", "avx", "avx512f", "scalar ", "sse"}) {
        EXPECT_EQ(ChooseEnginePath(name, path), EngineChoice::Unknown) << name;
    }
}

TEST(EnginePathTest, FastestRunsAndNoFasterOneDoes) {
    const EnginePath fastest = FastestEnginePath();
    EXPECT_TRUE(EnginePathRuns(fastest));
    if (fastest != EnginePath::Avx512) {
        EXPECT_FALSE(EnginePathRuns(EnginePath::Avx512));
    }
    if (fastest == EnginePath::Scalar) {
        EXPECT_FALSE(EnginePathRuns(EnginePath::Avx2));
    }
    EXPECT_EQ(Ripemd160Lanes::Create(EnginePath::Scalar), nullptr);
}
