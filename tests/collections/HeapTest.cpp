#include "collections/Heap.h"

#include <cstring>

#include <gtest/gtest.h>

TEST(HeapTest, RefusesEmptyAndNegativeRequests) {
    EXPECT_EQ(HeapAllocate(0), nullptr);
    EXPECT_EQ(HeapAllocate(-1), nullptr);
    EXPECT_EQ(HeapAllocate(PTRDIFF_MIN), nullptr);
}

TEST(HeapTest, GivesAWritableBlockAndTakesItBack) {
    void* block = HeapAllocate(64);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0xA5, 64);
    HeapRelease(block);
    HeapRelease(nullptr);
}
