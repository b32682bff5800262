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

TEST(HeapTest, ReallocationKeepsTheContentsOrLeavesTheBlockAsItWas) {
    auto* block = static_cast<unsigned char*>(HeapAllocate(16));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 16; ++i) block[i] = static_cast<unsigned char>(i + 1);
    // Refused: the block stays the caller's, unchanged.
    EXPECT_EQ(HeapReallocate(block, 0), nullptr);
    EXPECT_EQ(HeapReallocate(block, -8), nullptr);
    EXPECT_EQ(block[15], 16);
    // Grown far enough that the heap must move or remap it: the first 16 bytes come along.
    auto* grown = static_cast<unsigned char*>(HeapReallocate(block, 1 << 20));
    ASSERT_NE(grown, nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(grown[i], i + 1) << i;
    grown[(1 << 20) - 1] = 0xEE;
    HeapRelease(grown);
}
