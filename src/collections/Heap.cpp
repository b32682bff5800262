#include "collections/Heap.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "platform/FaultSeam.h"

// A failed malloc sets errno; the heap leaves it as it found it, as the platform's calls do, so
// the report of the file left out keeps its form. clang takes malloc and realloc to leave errno
// alone and drops the restore as a dead store; the fence keeps it.
void* HeapAllocate(std::ptrdiff_t bytes) {
    if (bytes <= 0 || FaultInjected(FaultPoint::Allocation)) return nullptr;
    const int savedErrno = errno;
    void* block = std::malloc(static_cast<std::size_t>(bytes));
    std::atomic_signal_fence(std::memory_order_seq_cst);
    errno = savedErrno;
    return block;
}

void* HeapReallocate(void* block, std::ptrdiff_t bytes) {
    if (bytes <= 0 || FaultInjected(FaultPoint::Allocation)) return nullptr;
    const int savedErrno = errno;
    void* grown = std::realloc(block, static_cast<std::size_t>(bytes));
    std::atomic_signal_fence(std::memory_order_seq_cst);
    errno = savedErrno;
    return grown;
}

void HeapRelease(void* block) {
    std::free(block);
}
