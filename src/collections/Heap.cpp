#include "collections/Heap.h"

#include <cerrno>
#include <cstdlib>

#include "platform/FaultSeam.h"

// A failed malloc sets errno; the heap leaves it as it found it, as the platform's calls do, so
// the report of the file left out keeps its form. So does a malloc that succeeds after a failed
// brk. The saved value is volatile: clang takes malloc to leave errno alone and would drop the
// restore.
void* HeapAllocate(std::ptrdiff_t bytes) {
    if (bytes <= 0 || FaultInjected(FaultPoint::Allocation)) return nullptr;
    const volatile int savedErrno = errno;
    void* block = std::malloc(static_cast<std::size_t>(bytes));
    errno = savedErrno;
    return block;
}

void* HeapReallocate(void* block, std::ptrdiff_t bytes) {
    if (bytes <= 0 || FaultInjected(FaultPoint::Allocation)) return nullptr;
    const volatile int savedErrno = errno;
    void* grown = std::realloc(block, static_cast<std::size_t>(bytes));
    errno = savedErrno;
    return grown;
}

void HeapRelease(void* block) {
    std::free(block);
}
