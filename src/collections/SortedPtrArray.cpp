#include "collections/SortedPtrArray.h"

namespace {
// Below this many items a plain pointer scan beats bisecting; above it, the scan of a run of
// equal keys is allowed to run this far past the run's end.
constexpr int kLinearScanLimit = 64;
}  // namespace

SortedPtrArray::SortedPtrArray(int initialCapacity, int growBy, bool ownsItems, bool unique)
    : PtrArray(initialCapacity, growBy, ownsItems), unique(unique) {}

void* SortedPtrArray::Find(const void* key, int* position) {
    int lo = 0;
    int hi = count - 1;
    bool found = false;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = Compare(KeyOf(items[mid]), key);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                // Keys are unique: this is the match. Otherwise keep going left to the run's start.
                if (unique) lo = mid;
            }
        }
    }
    if (position) *position = lo;
    return found ? items[lo] : nullptr;
}

int SortedPtrArray::Add(void* item) {
    outOfRoom = false;
    // Items mostly arrive in order (the search yields sorted names): one comparison with the
    // last item files them. Only a key after it goes there; an equal one still has to find its
    // run's first position, or be refused.
    if (count > 0 && Compare(KeyOf(items[count - 1]), KeyOf(item)) < 0) {
        return InsertAt(count, item) ? count - 1 : -1;
    }
    int position = 0;
    void* f = Find(KeyOf(item), &position);
    if (f && unique) return -1;
    if (!InsertAt(position, item)) return -1;
    return position;
}

int SortedPtrArray::IndexOf(void* item) {
    if (count < kLinearScanLimit) return PtrArray::IndexOf(item);
    int position = 0;
    const void* key = KeyOf(item);
    void* f = Find(key, &position);
    if (f == item) return position;
    if (!f || unique) return -1;
    // The item, if held, lies in the run of equal keys starting at position. Bisect the scan's
    // upper end down to within about kLinearScanLimit slots past the run's end.
    int hi = count - 1;
    int lo = position;
    while (lo < hi - kLinearScanLimit) {
        int mid = (hi + lo) / 2;
        if (Compare(KeyOf(items[mid]), key) > 0) {
            hi = mid - 1;
        } else {
            lo = mid + 1;
        }
    }
    for (int i = position + 1; i <= hi; ++i) {
        if (items[i] == item) return i;
    }
    return -1;
}
