#include "platform/NameOrder.h"

int CompareNames(const char* a, const char* b) {
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    // The first pair of bytes that differ exactly decides between case twins, should the folded
    // comparison find none.
    int exact = 0;
    for (;; ++x, ++y) {
        const unsigned char fx = FoldCase(*x);
        const unsigned char fy = FoldCase(*y);
        if (fx != fy) return fx < fy ? -1 : 1;
        if (exact == 0 && *x != *y) exact = *x < *y ? -1 : 1;
        if (fx == 0) return exact;
    }
}

bool IsSameEntryName(const char* a, const char* b) {
#if defined(_WIN32)
    for (; FoldCase(static_cast<unsigned char>(*a)) == FoldCase(static_cast<unsigned char>(*b)); ++a, ++b) {
        if (*a == '\0') return true;
    }
    return false;
#else
    return CompareNames(a, b) == 0;
#endif
}
