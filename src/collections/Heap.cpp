#include "collections/Heap.h"

#include <cstdlib>

#include "platform/FaultSeam.h"

void* HeapAllocate(std::ptrdiff_t bytes) {
    if (bytes <= 0 || FaultInjected(FaultPoint::Allocation)) return nullptr;
    return std::malloc(static_cast<std::size_t>(bytes));
}

void* HeapReallocate(void* block, std::ptrdiff_t bytes) {
    if (bytes <= 0 || FaultInjected(FaultPoint::Allocation)) return nullptr;
    return std::realloc(block, static_cast<std::size_t>(bytes));
}

void HeapRelease(void* block) {
    std::free(block);
}
