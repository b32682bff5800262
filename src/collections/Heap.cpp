#include "collections/Heap.h"

#include <cstdlib>

#include "platform/ErrnoKeeper.h"
#include "platform/FaultSeam.h"

// A failed malloc sets errno; the heap leaves it as it found it, as the platform's calls do, so
// the report of the file left out keeps its form.
void* HeapAllocate(std::ptrdiff_t bytes) {
    if (bytes <= 0 || FaultInjected(FaultPoint::Allocation)) return nullptr;
    ErrnoKeeper keep;
    return std::malloc(static_cast<std::size_t>(bytes));
}

void* HeapReallocate(void* block, std::ptrdiff_t bytes) {
    if (bytes <= 0 || FaultInjected(FaultPoint::Allocation)) return nullptr;
    ErrnoKeeper keep;
    return std::realloc(block, static_cast<std::size_t>(bytes));
}

void HeapRelease(void* block) {
    std::free(block);
}
