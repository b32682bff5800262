// The places for reading one device: given in the order the files lie from where the arm is
// (walk order where that is not told), kept by a holder's next job unless an
// earlier one waits, never more than the bound, and every waiter let go when the bound is lifted
// or the reads show a device that needs none.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "walk/ReadGate.h"

namespace {

// Threads that each wait for a place for their job, note it, and leave at once.
class Readers {
public:
    explicit Readers(ReadGate& gate) : gate(gate) {}
    ~Readers() { Join(); }
    // order: where its file lies (0: not told).
    void Add(std::uint64_t sequence, std::uint64_t order = 0) {
        threads.emplace_back([this, sequence, order] {
            gate.Enter(sequence, order);
            {
                const std::lock_guard<std::mutex> hold(lock);
                entered.push_back(sequence);
            }
            gate.Leave(sequence, ReadGate::kNone, 0);
        });
        // Each waits before the next is added: the order they came in is not what decides.
        while (gate.Waiting() < static_cast<int>(threads.size()) && !gate.Unbounded()) std::this_thread::yield();
    }
    void Join() {
        for (std::thread& t : threads) t.join();
        threads.clear();
    }
    std::vector<std::uint64_t> Order() {
        const std::lock_guard<std::mutex> hold(lock);
        return entered;
    }

private:
    ReadGate& gate;
    std::vector<std::thread> threads;
    std::mutex lock;
    std::vector<std::uint64_t> entered;
};

TEST(ReadGateTest, PlacesGoInWalkOrderWhereTheDeviceTellsNoOrder) {
    ReadGate gate(SeekHint::Seeks, 1);
    ASSERT_TRUE(gate.TryEnter(0, 0));
    Readers readers(gate);
    for (std::uint64_t sequence : {9, 3, 5}) readers.Add(sequence);
    EXPECT_FALSE(gate.TryEnter(7, 0));
    gate.Leave(0, ReadGate::kNone, 0);
    readers.Join();
    EXPECT_EQ(readers.Order(), (std::vector<std::uint64_t>{3, 5, 9}));
}

TEST(ReadGateTest, PlacesGoOnwardFromTheFileReadLastThenRoundAgain) {
    ReadGate gate(SeekHint::Seeks, 1);
    // The arm at 100; jobs of files at 50, 300, 150 and 300 again: 150, the two at 300 in walk
    // order, then round to 50.
    ASSERT_TRUE(gate.TryEnter(0, 100));
    Readers readers(gate);
    readers.Add(1, 50);
    readers.Add(4, 300);
    readers.Add(3, 150);
    readers.Add(2, 300);
    EXPECT_FALSE(gate.TryEnter(5, 120));
    gate.Leave(0, ReadGate::kNone, 0);
    readers.Join();
    EXPECT_EQ(readers.Order(), (std::vector<std::uint64_t>{3, 2, 4, 1}));
}

TEST(ReadGateTest, AHoldersNextJobKeepsThePlaceUnlessAnEarlierOneWaits) {
    ReadGate gate(SeekHint::Seeks, 1);
    ASSERT_TRUE(gate.TryEnter(10, 0));
    Readers readers(gate);
    readers.Add(20);
    EXPECT_TRUE(gate.Leave(10, 11, 0));
    EXPECT_EQ(gate.Waiting(), 1);
    EXPECT_FALSE(gate.Leave(11, 25, 0));
    readers.Join();
    EXPECT_EQ(readers.Order(), (std::vector<std::uint64_t>{20}));
    EXPECT_TRUE(gate.TryEnter(25, 0));
}

TEST(ReadGateTest, NoMorePlacesThanTheBound) {
    ReadGate gate(SeekHint::NoSeek, 2);
    EXPECT_FALSE(gate.Unbounded());
    EXPECT_TRUE(gate.TryEnter(1, 0));
    EXPECT_TRUE(gate.TryEnter(2, 0));
    EXPECT_FALSE(gate.TryEnter(3, 0));
    EXPECT_FALSE(gate.Leave(1, ReadGate::kNone, 0));
    EXPECT_TRUE(gate.TryEnter(3, 0));
    EXPECT_EQ(gate.Bound(), 2);
}

TEST(ReadGateTest, EveryWaiterGoesOnceTheBoundIsLiftedOrNeedsNone) {
    // Column: lifted by the walk (true), or by a stream faster than any disk that seeks.
    for (bool lifted : {true, false}) {
        ReadGate gate(SeekHint::Unknown, 0);
        ASSERT_TRUE(gate.TryEnter(0, 0));
        Readers readers(gate);
        readers.Add(1);
        readers.Add(2);
        if (lifted) {
            gate.Lift();
        } else {
            gate.Read(std::uint64_t{32} << 20, 1'000);
        }
        readers.Join();
        EXPECT_TRUE(gate.Unbounded());
        EXPECT_EQ(readers.Order().size(), 2u);
        EXPECT_TRUE(gate.TryEnter(3, 0));
    }
}

}  // namespace
