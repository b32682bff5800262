/*
 * Pins down how PtrArray stores, moves, grows, finds and releases raw pointers. A fixture starts
 * many tests from the same three stack items in a non-owning array, while tests of growth limits
 * build arrays of their own. Order is checked by copying the held pointers into a vector and
 * comparing it with the expected one. Ownership is checked through a subclass that counts releases
 * in the items themselves, so those items must outlive the array. One last test uses real heap
 * blocks with the unmodified release path.
 */
#include "collections/PtrArray.h"

#include "collections/Heap.h"

#include <climits>
#include <vector>

#include <gtest/gtest.h>

namespace {

// An item that counts how often the array released it, and in which turn.
struct CountedItem {
    int releases = 0;
    // Turns count from 0, so -1 marks an item that was not released.
    int releasedAs = -1;
};

// Releases by counting instead of freeing, so stack items can stand in for heap records.
class CountingArray : public PtrArray {
public:
    using PtrArray::PtrArray;
    // The base destructor reaches only PtrArray::FreeItem, so the owning release happens here.
    ~CountingArray() override {
        // Without this, owned stack items would still be held when the base destructor runs and
        // would go to the heap release. FreeAll leaves the count at 0, so nothing remains for the
        // base.
        if (ownsItems) FreeAll();
    }
    void FreeItem(void* item) override {
        auto* counted = static_cast<CountedItem*>(item);
        ++counted->releases;
        counted->releasedAs = turn++;
    }
    int turn = 0;
};

std::vector<void*> Contents(const PtrArray& array) {
    std::vector<void*> result;
    for (int i = 0; i < array.Count(); ++i) result.push_back(array.GetAt(i));
    return result;
}

// Three items a, b, c held in that order, capacity 4, growing by 4.
class PtrArrayFixture : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests can rely on positions
    // 0, 1 and 2.
    void SetUp() override {
        ASSERT_EQ(array.Add(&a), 0);
        ASSERT_EQ(array.Add(&b), 1);
        ASSERT_EQ(array.Add(&c), 2);
    }
    // Only the addresses matter, not the values. d stays out of the array to serve as the newcomer
    // or the pointer not held.
    int a = 0, b = 0, c = 0, d = 0;
    PtrArray array{4, 4, false};
};

TEST_F(PtrArrayFixture, AddAppendsAndGetAtReadsBack) {
    EXPECT_EQ(array.Count(), 3);
    EXPECT_EQ(Contents(array), (std::vector<void*>{&a, &b, &c}));
}

TEST_F(PtrArrayFixture, InsertAtShiftsLaterItemsUp) {
    EXPECT_TRUE(array.InsertAt(1, &d));
    EXPECT_EQ(Contents(array), (std::vector<void*>{&a, &d, &b, &c}));
    // The insertion above brought the count to 4, the full capacity. The next one therefore grows
    // the buffer to 4 + 4 = 8, and the one after it goes in at position 5, equal to the count,
    // which appends.
    int e = 0, f = 0;
    EXPECT_TRUE(array.InsertAt(0, &e));  // into a full buffer: grows
    EXPECT_TRUE(array.InsertAt(5, &f));  // at the end
    EXPECT_EQ(Contents(array), (std::vector<void*>{&e, &a, &d, &b, &c, &f}));
    EXPECT_EQ(array.Capacity(), 8);
}

TEST_F(PtrArrayFixture, DeleteAtShiftsLaterItemsDown) {
    EXPECT_TRUE(array.DeleteAt(0));
    EXPECT_EQ(Contents(array), (std::vector<void*>{&b, &c}));
    // c has moved down to position 1, so this deletes the last item, with nothing behind it to
    // shift.
    EXPECT_TRUE(array.DeleteAt(1));
    EXPECT_EQ(Contents(array), (std::vector<void*>{&b}));
    EXPECT_EQ(array.Capacity(), 4);
}

// Out-of-range positions. Columns: operation, position. Each is refused (null or false) and the
// array (a, b, c) is left as it was.
enum class Op { GetAt, InsertAt, DeleteAt };
struct RangeCase {
    Op op;
    int position;
};

TEST_F(PtrArrayFixture, OutOfRangePositionsAreRefused) {
    // With three items held, position 3 is out of range for reading and deleting but is a valid
    // append for InsertAt, whose first refused position is 4.
    const RangeCase cases[] = {
        {Op::GetAt, -1},       {Op::GetAt, 3},       {Op::GetAt, INT_MIN},  {Op::GetAt, INT_MAX},
        {Op::InsertAt, -1},    {Op::InsertAt, 4},    {Op::InsertAt, INT_MIN}, {Op::InsertAt, INT_MAX},
        {Op::DeleteAt, -1},    {Op::DeleteAt, 3},    {Op::DeleteAt, INT_MAX},
    };
    for (const RangeCase& rc : cases) {
        SCOPED_TRACE(testing::Message() << "op " << static_cast<int>(rc.op) << " at " << rc.position);
        switch (rc.op) {
            case Op::GetAt: EXPECT_EQ(array.GetAt(rc.position), nullptr); break;
            case Op::InsertAt: EXPECT_FALSE(array.InsertAt(rc.position, &d)); break;
            case Op::DeleteAt: EXPECT_FALSE(array.DeleteAt(rc.position)); break;
        }
        // Checked after each case, so a refused call that still changed the array is reported
        // under its own trace.
        EXPECT_EQ(Contents(array), (std::vector<void*>{&a, &b, &c}));
    }
}

TEST(PtrArrayTest, GrowByZeroRefusesTheAddThatFindsTheBufferFull) {
    int a = 0, b = 0, c = 0;
    PtrArray array(2, 0, false);
    EXPECT_EQ(array.Add(&a), 0);
    EXPECT_EQ(array.Add(&b), 1);
    EXPECT_EQ(array.Add(&c), -1);
    // Position 0 is valid; the refusal comes from the full buffer, and it must come before any
    // item is shifted.
    EXPECT_FALSE(array.InsertAt(0, &c));
    EXPECT_EQ(Contents(array), (std::vector<void*>{&a, &b}));
    EXPECT_EQ(array.Capacity(), 2);
}

TEST(PtrArrayTest, NegativeGrowByNeverGrows) {
    int a = 0, b = 0;
    PtrArray array(1, -5, false);
    EXPECT_EQ(array.Add(&a), 0);
    EXPECT_EQ(array.Add(&b), -1);
    EXPECT_EQ(array.Capacity(), 1);
}

TEST(PtrArrayTest, ZeroInitialCapacityGrowsOnFirstAdd) {
    int a = 0;
    PtrArray array(0, 3, false);
    EXPECT_EQ(array.Capacity(), 0);
    EXPECT_EQ(array.GetAt(0), nullptr);
    EXPECT_EQ(array.Add(&a), 0);
    EXPECT_EQ(array.Capacity(), 3);
}

TEST(PtrArrayTest, GrowthThatWouldOverflowTheCapacityIsRefused) {
    int a = 0, b = 0;
    // The first item fits the initial slot. The second would need a capacity of 1 + INT_MAX, which
    // an int cannot hold.
    PtrArray array(1, INT_MAX, false);
    EXPECT_EQ(array.Add(&a), 0);
    EXPECT_EQ(array.Add(&b), -1);
    EXPECT_EQ(array.Capacity(), 1);
    EXPECT_EQ(Contents(array), (std::vector<void*>{&a}));
}

TEST_F(PtrArrayFixture, SetCapacityBelowCountIsRefused) {
    EXPECT_FALSE(array.SetCapacity(2));
    EXPECT_FALSE(array.SetCapacity(0));
    EXPECT_FALSE(array.SetCapacity(-1));
    EXPECT_EQ(array.Capacity(), 4);
    EXPECT_EQ(Contents(array), (std::vector<void*>{&a, &b, &c}));
}

TEST_F(PtrArrayFixture, SetCapacityKeepsTheItems) {
    EXPECT_TRUE(array.SetCapacity(4));
    EXPECT_TRUE(array.SetCapacity(100));
    EXPECT_EQ(array.Capacity(), 100);
    // Three equals the count, the smallest capacity accepted while these items are held.
    EXPECT_TRUE(array.SetCapacity(3));
    EXPECT_EQ(array.Capacity(), 3);
    EXPECT_EQ(Contents(array), (std::vector<void*>{&a, &b, &c}));
}

TEST(PtrArrayTest, SetCapacityOfAnEmptyArrayDownToNothing) {
    PtrArray array(8, 8, false);
    // With no items held, a negative capacity is taken as 0; the same kind of request is refused
    // when there are items to lose.
    EXPECT_TRUE(array.SetCapacity(-3));
    EXPECT_EQ(array.Capacity(), 0);
    EXPECT_TRUE(array.SetCapacity(0));
    EXPECT_EQ(array.Capacity(), 0);
}

TEST_F(PtrArrayFixture, IndexOfAndFindGoByPointer) {
    EXPECT_EQ(array.IndexOf(&b), 1);
    EXPECT_EQ(array.IndexOf(&d), -1);
    // 99 is neither a valid position here nor the -1 of a miss, so the checks show that Find
    // writes the position in both outcomes.
    int position = 99;
    EXPECT_EQ(array.Find(&c, &position), &c);
    EXPECT_EQ(position, 2);
    EXPECT_EQ(array.Find(&d, &position), nullptr);
    EXPECT_EQ(position, -1);
    EXPECT_EQ(array.Find(&a, nullptr), &a);
    EXPECT_EQ(array.KeyOf(&a), &a);
}

TEST(PtrArrayTest, CompareOrdersKeysByAddress) {
    // Elements of one array have a defined address order, so cells[0] is sure to come before
    // cells[1].
    int cells[2] = {0, 0};
    PtrArray array(0, 0, false);
    EXPECT_EQ(array.Compare(&cells[0], &cells[1]), -1);
    EXPECT_EQ(array.Compare(&cells[1], &cells[0]), 1);
    EXPECT_EQ(array.Compare(&cells[1], &cells[1]), 0);
    EXPECT_EQ(array.Compare(nullptr, &cells[0]), -1);
}

TEST(PtrArrayTest, RemoveDropsWithoutReleasingAndDeleteReleasesOnce) {
    CountedItem a, b, c, stranger;
    // Not owning, so a release can come only from an explicit call: Delete releases its item even
    // here, and Remove does not.
    CountingArray array(4, 4, false);
    array.Add(&a);
    array.Add(&b);
    array.Add(&c);
    EXPECT_TRUE(array.Remove(&b));
    EXPECT_FALSE(array.Remove(&b));
    EXPECT_EQ(b.releases, 0);
    EXPECT_TRUE(array.Delete(&a));
    EXPECT_EQ(a.releases, 1);
    EXPECT_FALSE(array.Delete(&stranger));
    EXPECT_EQ(stranger.releases, 0);
    EXPECT_EQ(Contents(array), (std::vector<void*>{&c}));
}

TEST(PtrArrayTest, FreeAllReleasesEachItemOnceInPositionOrder) {
    CountedItem items[3];
    {
        CountingArray array(2, 2, true);
        for (CountedItem& item : items) array.Add(&item);
        array.FreeAll();
        EXPECT_EQ(array.Count(), 0);
        EXPECT_EQ(array.GetAt(0), nullptr);
    }  // destroyed empty: nothing released twice
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(items[i].releases, 1);
        // Items were added in index order and turns start at 0, so the turn must equal the
        // position.
        EXPECT_EQ(items[i].releasedAs, i);
    }
}

// Columns of the ownership cases: whether the array owns, how often each item must be released.
TEST(PtrArrayTest, DestructionReleasesOwnedItemsOnlyAndExactlyOnce) {
    const struct {
        bool owns;
        int releases;
    } cases[] = {{true, 1}, {false, 0}};
    for (const auto& oc : cases) {
        SCOPED_TRACE(oc.owns ? "owning" : "not owning");
        CountedItem items[5];
        {
            // Five items push the capacity from 2 to 4 to 6, so items carried over by growth are
            // counted too.
            CountingArray array(2, 2, oc.owns);
            for (CountedItem& item : items) ASSERT_NE(array.Add(&item), -1);
        }
        for (const CountedItem& item : items) EXPECT_EQ(item.releases, oc.releases);
    }
}

TEST(PtrArrayTest, DefaultFreeItemGivesHeapItemsBack) {
    // Run under a leak checker, this shows that destruction gives the records back.
    PtrArray array(1, 1, true);
    for (int i = 0; i < 3; ++i) {
        void* block = HeapAllocate(32);
        ASSERT_NE(block, nullptr);
        ASSERT_EQ(array.Add(block), i);
    }
    // Delete takes the pointer, not the position, and releases the block; the two left are
    // released when the owning array is destroyed.
    void* deleted = array.GetAt(1);
    EXPECT_TRUE(array.Delete(deleted));
    EXPECT_EQ(array.Count(), 2);
}

}  // namespace
