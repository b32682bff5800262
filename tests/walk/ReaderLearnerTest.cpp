// How many files a device is read at once, from what the system says and what the reads show.
// Devices by their rates: a disk model's head at 150 MiB/s that gives a tenth of it to two
// readers, a faster one, flash that gives each reader 400 MiB/s; periods of 200 ms. Expected
// bounds worked out by hand from the rules: a trial after four periods where one reader gets
// 320 MiB/s or more, twice the readers, kept at 1.25 x the rate, the next trial four times later.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "walk/ReaderLearner.h"

namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
constexpr std::uint64_t kPeriod = 200'000;  // microseconds

// The bound after each period in which the device gave rate(bound) MiB a second.
template <typename Rate>
std::vector<int> BoundsOver(ReaderLearner& learner, int periods, Rate rate) {
    std::vector<int> bounds;
    for (int i = 0; i < periods; ++i) {
        const double mib = rate(learner.Bound()) / 5;  // a fifth of a second's
        learner.Busy(static_cast<std::uint64_t>(mib * kMiB), kPeriod);
        bounds.push_back(learner.Bound());
    }
    return bounds;
}

TEST(ReaderLearnerTest, TheFirstGuessIsWhatTheSystemSaysOrWhatWasAsked) {
    // Columns: the hint, VORSUM_READERS, whether the cache can be told, the first bound.
    struct Case {
        SeekHint hint;
        int forced;
        bool coldKnown;
        int bound;
    };
    for (const Case& c : {Case{SeekHint::Seeks, 0, true, 1}, Case{SeekHint::Unknown, 0, true, 1},
                          Case{SeekHint::NoSeek, 0, true, ReaderLearner::kUnbounded}, Case{SeekHint::NoSeek, 1, true, 1},
                          Case{SeekHint::Seeks, 3, true, 3}, Case{SeekHint::Seeks, 0, false, 1},
                          Case{SeekHint::Unknown, 0, false, ReaderLearner::kUnbounded},
                          Case{SeekHint::Unknown, 2, false, 2}}) {
        EXPECT_EQ(ReaderLearner(c.hint, c.forced, c.coldKnown).Bound(), c.bound);
    }
}

TEST(ReaderLearnerTest, MoreReadersAreTriedOnlyWhereTheyMayPayAndKeptWhereTheyDo) {
    struct Case {
        const char* device;
        double (*rate)(int bound);  // MiB a second with bound readers (0: no bound)
        std::vector<int> bounds;    // after each period
        bool coldKnown = true;      // false: the reads may be of cached bytes (Windows)
    };
    std::vector<int> fastHead(24, 1);
    fastHead[4] = 2;   // the first trial
    fastHead[22] = 2;  // sixteen periods later, the next
    const Case cases[] = {
        {"one head, 150 MiB/s", [](int bound) { return bound == 1 ? 150.0 : 15.0; }, std::vector<int>(24, 1)},
        {"one head, 400 MiB/s", [](int bound) { return bound == 1 ? 400.0 : 40.0; }, fastHead},
        {"flash", [](int bound) { return 400.0 * (bound == 0 ? 16 : bound); }, {1, 1, 1, 1, 2, 4, 8, 0, 0}},
        {"a queue that pays up to two", [](int bound) { return bound == 1 ? 400.0 : 800.0; },
         {1, 1, 1, 1, 2, 4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 4}},
        // Small cached files whose opening costs more than their bytes: slow per reader, each
        // reader more pays. Known cold, a disk; where the cache cannot be told, tried and kept.
        {"opens, known cold", [](int bound) { return 20.0 * (bound == 0 ? 16 : bound); }, std::vector<int>(9, 1)},
        {"opens, cache not told", [](int bound) { return 20.0 * (bound == 0 ? 16 : bound); },
         {1, 1, 1, 1, 2, 4, 8, 0, 0}, false},
        {"one head, cache not told", [](int bound) { return bound == 1 ? 150.0 : 15.0; },
         {1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1}, false},
    };
    for (const Case& c : cases) {
        // Where the cache cannot be told, a disk that says it seeks (one that says nothing is not
        // bounded there).
        ReaderLearner learner(c.coldKnown ? SeekHint::Unknown : SeekHint::Seeks, 0, c.coldKnown);
        EXPECT_EQ(BoundsOver(learner, static_cast<int>(c.bounds.size()), c.rate), c.bounds) << c.device;
    }
}

TEST(ReaderLearnerTest, AStreamFasterThanAnyDiskThatSeeksEndsTheBound) {
    // Column: the two reads' bytes and microseconds; whether the bound is gone after them.
    struct Case {
        std::uint64_t bytes;
        std::uint64_t micros;
        bool unbounded;
    };
    for (const Case& c : {Case{2 * kMiB, 1'750, true},    // 4 MiB in 3.5 ms: 1.1 GiB/s
                          Case{2 * kMiB, 2'125, false},   // in 4.25 ms: 0.92 GiB/s
                          Case{kMiB, 100, false}}) {      // 2 MiB: too few to judge
        ReaderLearner learner(SeekHint::Seeks, 0);
        learner.Read(c.bytes, c.micros);
        learner.Read(c.bytes, c.micros);
        EXPECT_EQ(learner.Bound() == ReaderLearner::kUnbounded, c.unbounded) << c.bytes << " " << c.micros;
    }
}

TEST(ReaderLearnerTest, ABoundAskedForStaysWhateverTheReadsShow) {
    ReaderLearner learner(SeekHint::Seeks, 2);
    learner.Read(64 * kMiB, 1'000);
    const std::vector<int> bounds = BoundsOver(learner, 8, [](int bound) { return 400.0 * bound; });
    EXPECT_EQ(bounds, std::vector<int>(8, 2));
}

TEST(ReaderLearnerTest, APeriodIsTwoHundredMillisecondsOfReadingHoweverItIsTold) {
    ReaderLearner learner(SeekHint::Seeks, 0);
    // Five periods in pieces of 50 ms at 400 MiB/s: the fifth ends with the trial.
    for (int i = 0; i < 19; ++i) learner.Busy(20 * kMiB, kPeriod / 4);
    EXPECT_EQ(learner.Bound(), 1);
    learner.Busy(20 * kMiB, kPeriod / 4);
    EXPECT_EQ(learner.Bound(), 2);
}

}  // namespace
