#include "collections/Heap.h"

#include <cstdlib>

void* HeapAllocate(std::ptrdiff_t bytes) {
    if (bytes <= 0) return nullptr;
    return std::malloc(static_cast<std::size_t>(bytes));
}

void HeapRelease(void* block) {
    std::free(block);
}
