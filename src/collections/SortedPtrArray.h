// A PtrArray kept in key order, searched by bisection. Without unique, items with equal keys
// stand together in a run, the latest added first.
#pragma once

#include "collections/PtrArray.h"

class SortedPtrArray : public PtrArray {
public:
    // As PtrArray; with unique set, Add refuses an item whose key equals one already held.
    SortedPtrArray(int initialCapacity, int growBy, bool ownsItems, bool unique);

    // Position of this very pointer; -1 if it is not held.
    int IndexOf(void* item) override;
    // Position the item was filed at, before any items with an equal key; -1 if refused
    // (a duplicate under unique, or no room), and the caller still owns it. An item whose key
    // follows the last one's is appended after one comparison.
    int Add(void* item) override;
    // The match (the first of a run of equal keys), or null; position (when given) receives its
    // position, or, when nothing matches, the position at which key would be inserted.
    void* Find(const void* key, int* position) override;

protected:
    bool unique;
};
