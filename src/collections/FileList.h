// The run's results: FileRecord items in name order, the records themselves being the keys.
#pragma once

#include "collections/SortedPtrArray.h"

// The run's list starts with room for this many records and grows by the step, linearly.
constexpr int kFileListInitialCapacity = 2048;
constexpr int kFileListGrowBy = 512;

class FileList : public SortedPtrArray {
public:
    FileList(int initialCapacity, int growBy, bool ownsItems, bool unique);

    // Orders two FileRecord names without regard to ASCII case; names equal but for case are
    // then ordered by their bytes, so a directory's README and readme are both kept, README
    // first. 0 only for byte-identical names.
    int Compare(const void* keyA, const void* keyB) override;
};
