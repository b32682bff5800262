#include "collections/FileList.h"

#include "collections/FileRecord.h"

namespace {

// ASCII letters only: the locale must not decide the order.
unsigned char FoldCase(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

int CompareFolded(const unsigned char* a, const unsigned char* b) {
    for (;; ++a, ++b) {
        unsigned char x = FoldCase(*a);
        unsigned char y = FoldCase(*b);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

int CompareExact(const unsigned char* a, const unsigned char* b) {
    for (;; ++a, ++b) {
        if (*a != *b) return *a < *b ? -1 : 1;
        if (*a == 0) return 0;
    }
}

}  // namespace

FileList::FileList(int initialCapacity, int growBy, bool ownsItems, bool unique)
    : SortedPtrArray(initialCapacity, growBy, ownsItems, unique) {}

int FileList::Compare(const void* keyA, const void* keyB) {
    auto a = reinterpret_cast<const unsigned char*>(static_cast<const FileRecord*>(keyA)->name);
    auto b = reinterpret_cast<const unsigned char*>(static_cast<const FileRecord*>(keyB)->name);
    int folded = CompareFolded(a, b);
    if (folded != 0) return folded;
    // Case twins such as README and readme are two files on POSIX; keep both.
    return CompareExact(a, b);
}
