// A growable array of untyped item pointers; what an item is and how keys compare is left to
// the virtual hooks, so derived arrays give it order and ownership.
#pragma once

class PtrArray {
public:
    // Starts empty with initialCapacity slots, or with none if that allocation fails. A negative
    // growBy is taken as 0: the array then never grows by itself.
    PtrArray(int initialCapacity, int growBy, bool ownsItems);
    // Releases the items if owned, then the slot buffer. Only PtrArray::FreeItem can run here, so
    // a class that overrides FreeItem calls FreeAll in its own destructor when it owns its items.
    virtual ~PtrArray();

    PtrArray(const PtrArray&) = delete;
    PtrArray& operator=(const PtrArray&) = delete;

    // Position of this very pointer; -1 if it is not held.
    virtual int IndexOf(void* item);
    // Position the item was stored at; -1 if refused (the caller still owns it).
    virtual int Add(void* item);
    // The key the item is compared by: the item itself unless overridden.
    virtual const void* KeyOf(void* item);
    // First item whose key compares equal to key, or null; position (when given) receives its
    // position, or -1 when none matches.
    virtual void* Find(const void* key, int* position);
    // -1, 0 or 1 as keyA orders before, with or after keyB; here the keys' addresses.
    virtual int Compare(const void* keyA, const void* keyB);
    // Gives the item's memory back to the heap.
    virtual void FreeItem(void* item);

    int Count() const { return count; }
    int Capacity() const { return capacity; }
    // The item at position i; null unless 0 <= i < Count().
    void* GetAt(int i) const;

    // Resizes the slot buffer to n slots (a negative n counts as 0). False, with the array
    // unchanged, when n is below Count() or the buffer cannot be allocated.
    bool SetCapacity(int n);
    // Inserts at position i, 0 <= i <= Count(), growing a full buffer by growBy slots. False when
    // i is out of range or there is no room.
    bool InsertAt(int i, void* item);
    // The last Add or InsertAt was refused for want of room: the slots were full and could not
    // grow. False after one that succeeded, or was refused for another reason (an equal key).
    bool OutOfRoom() const { return outOfRoom; }
    // Drops the slot at position i, 0 <= i < Count(), without releasing its item.
    bool DeleteAt(int i);
    // Drops this very pointer without releasing it; false if it is not held.
    bool Remove(void* item);
    // Drops this very pointer and releases it; false, releasing nothing, if it is not held.
    bool Delete(void* item);
    // Releases every item in position order and empties the array; the buffer is kept.
    void FreeAll();

protected:
    void** items;
    int count;
    int capacity;
    int growBy;
    bool ownsItems;
    bool outOfRoom;
};
