// The one heap the collections and the driver share: slot buffers and records come from here and
// go back here, so a test build can fail allocations at this single point.
#pragma once

#include <cstddef>

// A block of at least bytes bytes; null for a request of zero or fewer bytes, or when the heap
// has no room. Like the other heap calls, it leaves errno as it found it.
void* HeapAllocate(std::ptrdiff_t bytes);

// The block resized to bytes bytes, its contents kept up to the smaller size, moved or grown in
// place as the heap can (without a copy where it can remap a large block); null, with block
// untouched and still owned by the caller, for a request of zero or fewer bytes or when the heap
// has no room.
void* HeapReallocate(void* block, std::ptrdiff_t bytes);

// Gives back a block from HeapAllocate or HeapReallocate; null is accepted and ignored.
void HeapRelease(void* block);
