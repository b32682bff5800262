#include "collections/Heap.h"

#include <cerrno>
#include <cstdint>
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

// A request no heap can meet fails, and errno stays as the caller left it (malloc sets it to
// ENOMEM, and a compiler may take the restore for a dead store). AddressSanitizer's heap aborts
// on such a request instead of failing it.
TEST(HeapTest, AFailedRequestLeavesErrnoAsItWas) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's heap does not fail such a request";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "AddressSanitizer's heap does not fail such a request";
#endif
#endif
    for (int before : {0, EDOM}) {
        errno = before;
        EXPECT_EQ(HeapAllocate(PTRDIFF_MAX), nullptr);
        EXPECT_EQ(errno, before);
        void* block = HeapAllocate(16);
        ASSERT_NE(block, nullptr);
        errno = before;
        EXPECT_EQ(HeapReallocate(block, PTRDIFF_MAX), nullptr);
        EXPECT_EQ(errno, before);
        HeapRelease(block);
    }
}
