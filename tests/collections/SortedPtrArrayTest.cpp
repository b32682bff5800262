#include "collections/SortedPtrArray.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

struct KeyedItem {
    int key;
    int id;
};

// Items ordered by an integer key, so runs of equal keys can be built at will.
class IntKeyArray : public SortedPtrArray {
public:
    using SortedPtrArray::SortedPtrArray;
    const void* KeyOf(void* item) override { return &static_cast<KeyedItem*>(item)->key; }
    int Compare(const void* keyA, const void* keyB) override {
        int a = *static_cast<const int*>(keyA);
        int b = *static_cast<const int*>(keyB);
        return a < b ? -1 : (a > b ? 1 : 0);
    }
};

TEST(SortedPtrArrayTest, DefaultKeysAreAddressesInAscendingOrder) {
    int cells[5] = {};
    SortedPtrArray array(2, 2, false, true);
    for (int i : {3, 0, 4, 1, 2}) ASSERT_NE(array.Add(&cells[i]), -1);
    ASSERT_EQ(array.Count(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(array.GetAt(i), &cells[i]);
    EXPECT_EQ(array.Add(&cells[2]), -1);  // the same pointer is the same key
}

TEST(SortedPtrArrayTest, UniqueRefusesAnEqualKeyAndFindGivesTheMatch) {
    KeyedItem items[] = {{30, 0}, {10, 1}, {20, 2}};
    KeyedItem twin{20, 3};
    IntKeyArray array(4, 4, false, true);
    EXPECT_EQ(array.Add(&items[0]), 0);
    EXPECT_EQ(array.Add(&items[1]), 0);
    EXPECT_EQ(array.Add(&items[2]), 1);
    EXPECT_EQ(array.Add(&twin), -1);
    EXPECT_EQ(array.Count(), 3);
    int position = -7;
    EXPECT_EQ(array.Find(&twin.key, &position), &items[2]);
    EXPECT_EQ(position, 1);
}

// Why an Add was refused: a full array that cannot grow is out of room, an equal key is not.
// Columns: what, the key added to an array holding 10 and 20 in all its two slots, growth step,
// whether it is filed, whether the refusal is for want of room.
TEST(SortedPtrArrayTest, OutOfRoomTellsAFullArrayFromAnEqualKey) {
    const struct {
        const char* what;
        int key;
        int growBy;
        bool filed;
        bool outOfRoom;
    } cases[] = {
        {"an equal key in a full array", 20, 0, false, false},
        {"a new key, no growth", 15, 0, false, true},
        {"a new key, growth", 15, 1, true, false},
        {"an equal key with room to grow", 10, 1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KeyedItem items[] = {{10, 0}, {20, 1}};
        KeyedItem added{c.key, 2};
        IntKeyArray array(2, c.growBy, false, true);
        for (KeyedItem& item : items) ASSERT_GE(array.Add(&item), 0);
        EXPECT_FALSE(array.OutOfRoom());
        EXPECT_EQ(array.Add(&added) >= 0, c.filed);
        EXPECT_EQ(array.OutOfRoom(), c.outOfRoom);
    }
}

// Absent keys: Find gives null and the insertion point. Columns: key sought, insertion point,
// in an array holding keys 10, 20, 20, 30.
TEST(SortedPtrArrayTest, FindOfAnAbsentKeyGivesTheInsertionPoint) {
    KeyedItem items[] = {{10, 0}, {20, 1}, {20, 2}, {30, 3}};
    for (bool unique : {false, true}) {
        IntKeyArray array(4, 4, false, unique);
        for (KeyedItem& item : items) array.Add(&item);
        const struct {
            int key;
            int position;
        } cases[] = {{5, 0}, {15, 1}, {25, unique ? 2 : 3}, {35, unique ? 3 : 4}};
        for (const auto& fc : cases) {
            SCOPED_TRACE(testing::Message() << "key " << fc.key << (unique ? " unique" : ""));
            int position = -7;
            EXPECT_EQ(array.Find(&fc.key, &position), nullptr);
            EXPECT_EQ(position, fc.position);
        }
    }
    IntKeyArray empty(0, 4, false, false);
    int position = -7;
    int key = 1;
    EXPECT_EQ(empty.Find(&key, &position), nullptr);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(empty.Find(&key, nullptr), nullptr);
}

TEST(SortedPtrArrayTest, AnEqualKeyGoesToTheRunsFirstPosition) {
    KeyedItem low{1, 0}, high{9, 0};
    KeyedItem run[] = {{5, 1}, {5, 2}, {5, 3}};
    KeyedItem fourth{5, 4};
    IntKeyArray array(8, 8, false, false);
    array.Add(&high);
    array.Add(&low);
    for (KeyedItem& item : run) EXPECT_EQ(array.Add(&item), 1);
    EXPECT_EQ(array.Add(&fourth), 1);
    const std::vector<void*> expected = {&low, &fourth, &run[2], &run[1], &run[0], &high};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(array.GetAt(i), expected[i]) << "position " << i;
    int position = -7;
    EXPECT_EQ(array.Find(&fourth.key, &position), &fourth);
    EXPECT_EQ(position, 1);
}

// Runs of equal keys longer than the linear-scan limit: 100 items of key 10, 150 of key 20 and
// 200 of key 30, added run by run, 30 first. Each run holds its items latest-added first, so
// item id of key 10 stands at 99 - id, of key 20 at 100 + 149 - id, of key 30 at 250 + 199 - id.
class LongRunsFixture : public ::testing::Test {
protected:
    // Columns: key, items in the run, the run's first position at the end, and where each of its
    // items goes in when added.
    struct Run {
        int key;
        int length;
        int start;
        int addedAt;
    };
    static constexpr Run kRuns[] = {{30, 200, 250, 0}, {10, 100, 0, 0}, {20, 150, 100, 100}};

    void SetUp() override {
        for (const Run& run : kRuns) {
            auto& items = ItemsOf(run.key);
            items.resize(run.length);
            for (int id = 0; id < run.length; ++id) {
                items[id] = {run.key, id};
                // Every equal-key item goes in at its run's first position.
                ASSERT_EQ(array.Add(&items[id]), run.addedAt);
            }
        }
        ASSERT_EQ(array.Count(), 450);
    }
    std::vector<KeyedItem>& ItemsOf(int key) { return key == 10 ? tens : key == 20 ? twenties : thirties; }

    std::vector<KeyedItem> tens, twenties, thirties;
    IntKeyArray array{16, 64, false, false};
};

TEST_F(LongRunsFixture, ItemsStandLatestAddedFirstWithinEachRun) {
    for (const Run& run : kRuns) {
        for (int id = 0; id < run.length; ++id) {
            EXPECT_EQ(array.GetAt(run.start + run.length - 1 - id), &ItemsOf(run.key)[id])
                << "key " << run.key << " id " << id;
        }
    }
}

TEST_F(LongRunsFixture, IndexOfFindsEveryPointerInItsRun) {
    for (const Run& run : kRuns) {
        for (int id = 0; id < run.length; ++id) {
            EXPECT_EQ(array.IndexOf(&ItemsOf(run.key)[id]), run.start + run.length - 1 - id)
                << "key " << run.key << " id " << id;
        }
    }
}

TEST_F(LongRunsFixture, IndexOfOfAPointerNotHeldIsMinusOne) {
    KeyedItem impostors[] = {{10, 0}, {20, 0}, {30, 0}, {15, 0}, {40, 0}, {0, 0}};
    for (KeyedItem& impostor : impostors) {
        EXPECT_EQ(array.IndexOf(&impostor), -1) << "key " << impostor.key;
    }
}

TEST_F(LongRunsFixture, FindGivesTheRunsFirstItem) {
    for (const Run& run : kRuns) {
        int position = -7;
        // The first of the run is the last one added.
        EXPECT_EQ(array.Find(&run.key, &position), &ItemsOf(run.key)[run.length - 1]);
        EXPECT_EQ(position, run.start);
    }
}

TEST_F(LongRunsFixture, RemoveReachesIntoARun) {
    KeyedItem* middle = &twenties[70];  // at 100 + 149 - 70 = 179
    EXPECT_TRUE(array.Remove(middle));
    EXPECT_EQ(array.Count(), 449);
    EXPECT_EQ(array.IndexOf(middle), -1);
    EXPECT_FALSE(array.Remove(middle));
    EXPECT_EQ(array.IndexOf(&twenties[69]), 179);
    EXPECT_EQ(array.IndexOf(&twenties[71]), 178);
}

TEST(SortedPtrArrayTest, UniqueIndexOfAboveTheLimitFindsOnlyTheHeldPointer) {
    std::vector<KeyedItem> items(100);
    IntKeyArray array(8, 8, false, true);
    for (int i = 99; i >= 0; --i) {
        items[i] = {i * 2, i};
        ASSERT_EQ(array.Add(&items[i]), 0);
    }
    for (int i = 0; i < 100; ++i) EXPECT_EQ(array.IndexOf(&items[i]), i);
    KeyedItem twin{40, 0}, absent{41, 0};
    EXPECT_EQ(array.IndexOf(&twin), -1);
    EXPECT_EQ(array.IndexOf(&absent), -1);
}

TEST(SortedPtrArrayTest, IndexOfBelowTheLimitScansByPointer) {
    KeyedItem items[] = {{7, 0}, {7, 1}, {7, 2}};
    KeyedItem impostor{7, 3};
    IntKeyArray array(4, 4, false, false);
    for (KeyedItem& item : items) array.Add(&item);
    EXPECT_EQ(array.IndexOf(&items[0]), 2);
    EXPECT_EQ(array.IndexOf(&items[2]), 0);
    EXPECT_EQ(array.IndexOf(&impostor), -1);
}

// Adds that follow the last item are appended after one comparison; every other add gives what
// bisection gives. Columns: unique, capacity and growBy, keys added in order, what each Add
// returns, and the final order as indexes into the keys. Worked out by hand.
TEST(SortedPtrArrayTest, AddsAfterTheLastItemAppendAndTheRestKeepTheirPlaces) {
    const struct {
        const char* what;
        bool unique;
        int capacity, growBy;
        std::vector<int> keys, positions, order;
    } cases[] = {
        {"in order", true, 4, 4, {10, 20, 30}, {0, 1, 2}, {0, 1, 2}},
        {"in order, not unique", false, 4, 4, {10, 20, 30}, {0, 1, 2}, {0, 1, 2}},
        {"equal to the last, unique: refused", true, 4, 4, {10, 20, 20}, {0, 1, -1}, {0, 1}},
        {"equal to the last: before it", false, 4, 4, {10, 20, 20}, {0, 1, 1}, {0, 2, 1}},
        {"equal to a run at the end: its first position", false, 4, 4, {1, 5, 5, 5, 6}, {0, 1, 1, 1, 4},
         {0, 3, 2, 1, 4}},
        {"before the last", true, 4, 4, {10, 30, 20}, {0, 1, 1}, {0, 2, 1}},
        {"before the first", false, 4, 4, {10, 30, 5}, {0, 1, 0}, {2, 0, 1}},
        {"appended after a gap filled", true, 4, 4, {10, 30, 20, 40}, {0, 1, 1, 3}, {0, 2, 1, 3}},
        {"no room to append", true, 2, 0, {1, 2, 3}, {0, 1, -1}, {0, 1}},
        {"grown to append", true, 1, 1, {1, 2, 3}, {0, 1, 2}, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<KeyedItem> items;
        for (std::size_t i = 0; i < c.keys.size(); ++i) items.push_back({c.keys[i], static_cast<int>(i)});
        IntKeyArray array(c.capacity, c.growBy, false, c.unique);
        for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(array.Add(&items[i]), c.positions[i]) << "add " << i;
        ASSERT_EQ(array.Count(), static_cast<int>(c.order.size()));
        for (std::size_t i = 0; i < c.order.size(); ++i) {
            EXPECT_EQ(array.GetAt(static_cast<int>(i)), &items[static_cast<std::size_t>(c.order[i])]) << "position " << i;
        }
    }
}

// What appending saves: items that come in order cost one comparison each, not a bisection.
TEST(SortedPtrArrayTest, ItemsInOrderCostOneComparisonEach) {
    class Counting : public IntKeyArray {
    public:
        using IntKeyArray::IntKeyArray;
        int Compare(const void* keyA, const void* keyB) override {
            ++compares;
            return IntKeyArray::Compare(keyA, keyB);
        }
        int compares = 0;
    };
    std::vector<KeyedItem> items(1000);
    Counting array(16, 64, false, true);
    for (int i = 0; i < 1000; ++i) {
        items[static_cast<std::size_t>(i)] = {i, i};
        ASSERT_EQ(array.Add(&items[static_cast<std::size_t>(i)]), i);
    }
    EXPECT_EQ(array.compares, 999);  // the first add has nothing to compare with
}

}  // namespace
