#include "collections/FileList.h"

#include "collections/FileRecord.h"
#include "platform/NameOrder.h"

FileList::FileList(int initialCapacity, int growBy, bool ownsItems, bool unique)
    : SortedPtrArray(initialCapacity, growBy, ownsItems, unique) {}

int FileList::Compare(const void* keyA, const void* keyB) {
    return ComparePaths(static_cast<const FileRecord*>(keyA)->name,
                        static_cast<const FileRecord*>(keyB)->name);
}
