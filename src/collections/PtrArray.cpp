/*
 * Keeps item pointers in one contiguous buffer whose first count slots are in use. Insertions pass
 * through InsertAt, which has SetCapacity enlarge a full buffer; removals pass through DeleteAt,
 * which closes the gap. Find and FreeAll work through the virtual KeyOf, Compare and FreeItem, so
 * a derived class can change order and release without touching the buffer.
 */
#include "collections/PtrArray.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "collections/Heap.h"

PtrArray::PtrArray(int initialCapacity, int growBy, bool ownsItems)
    : items(nullptr), count(0), capacity(0), growBy(growBy < 0 ? 0 : growBy), ownsItems(ownsItems),
      outOfRoom(false) {
    // A failure is not reported here: capacity stays 0, and the first insertion tries to grow by
    // growBy.
    if (initialCapacity > 0) SetCapacity(initialCapacity);
}

PtrArray::~PtrArray() {
    if (ownsItems) FreeAll();
    HeapRelease(items);
}

int PtrArray::IndexOf(void* item) {
    for (int i = 0; i < count; ++i) {
        if (items[i] == item) return i;
    }
    return -1;
}

int PtrArray::Add(void* item) {
    if (!InsertAt(count, item)) return -1;
    return count - 1;
}

const void* PtrArray::KeyOf(void* item) {
    return item;
}

void* PtrArray::Find(const void* key, int* position) {
    for (int i = 0; i < count; ++i) {
        if (Compare(KeyOf(items[i]), key) == 0) {
            if (position) *position = i;
            return items[i];
        }
    }
    if (position) *position = -1;
    return nullptr;
}

int PtrArray::Compare(const void* keyA, const void* keyB) {
    // Compared as integers because < on pointers to unrelated objects has no dependable order.
    auto a = reinterpret_cast<std::uintptr_t>(keyA);
    auto b = reinterpret_cast<std::uintptr_t>(keyB);
    if (a > b) return 1;
    if (a < b) return -1;
    return 0;
}

void PtrArray::FreeItem(void* item) {
    HeapRelease(item);
}

void* PtrArray::GetAt(int i) const {
    if (i < 0 || i >= count) return nullptr;
    return items[i];
}

bool PtrArray::SetCapacity(int n) {
    if (n < 0) n = 0;
    if (n == capacity) return true;
    // Shrinking below count would leave items beyond the buffer's end.
    if (n < count) return false;
    void** fresh = nullptr;
    if (n > 0) {
        // A slot count whose byte size overflows would yield a buffer too small for it.
        if (static_cast<std::size_t>(n) > static_cast<std::size_t>(PTRDIFF_MAX) / sizeof(void*)) {
            return false;
        }
        const auto bytes = static_cast<std::ptrdiff_t>(n) * static_cast<std::ptrdiff_t>(sizeof(void*));
        // The heap moves the slots itself, and a large buffer grows in place or is remapped
        // rather than copied; on failure the old buffer stays as it was.
        fresh = static_cast<void**>(items != nullptr ? HeapReallocate(items, bytes) : HeapAllocate(bytes));
        if (!fresh) return false;
    } else {
        // Reached only with count at 0, as an n below count was refused above.
        HeapRelease(items);
    }
    items = fresh;
    capacity = n;
    return true;
}

// The position is not checked against key order, so a direct call on a sorted array can break its
// bisection.
bool PtrArray::InsertAt(int i, void* item) {
    outOfRoom = false;
    if (i < 0 || i > count) return false;
    if (count == capacity) {
        // Past INT_MAX slots the capacity cannot be counted.
        if (growBy == 0 || growBy > INT_MAX - capacity || !SetCapacity(capacity + growBy)) {
            outOfRoom = true;
            return false;
        }
    }
    if (i < count) {
        // The ranges overlap, hence memmove: with count 5 and i 2, slots 2 to 4 move to 3 to 5.
        std::memmove(items + i + 1, items + i, static_cast<std::size_t>(count - i) * sizeof(void*));
    }
    items[i] = item;
    ++count;
    return true;
}

bool PtrArray::DeleteAt(int i) {
    if (i < 0 || i >= count) return false;
    // Lowered first so that count - i is the number of slots after i: 5 items and i 2 leave 2 to
    // move.
    --count;
    if (i < count) {
        std::memmove(items + i, items + i + 1, static_cast<std::size_t>(count - i) * sizeof(void*));
    }
    return true;
}

bool PtrArray::Remove(void* item) {
    int i = IndexOf(item);
    if (i == -1) return false;
    DeleteAt(i);
    return true;
}

bool PtrArray::Delete(void* item) {
    // Removal precedes release because an overridden IndexOf may read the item's key, and a
    // pointer not held must not be freed.
    if (!Remove(item)) return false;
    FreeItem(item);
    return true;
}

void PtrArray::FreeAll() {
    for (int i = 0; i < count; ++i) FreeItem(items[i]);
    // Makes a second call harmless, as when a derived destructor has run FreeAll before the base
    // one does.
    count = 0;
}
