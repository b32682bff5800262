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

namespace {

// A byte's rank in the order: a name's end below a component's end ('/'), both below every other
// byte, which ranks as it folds.
int Rank(unsigned char c) { return c == '\0' ? -1 : c == '/' ? 0 : FoldCase(c); }

}  // namespace

int ComparePaths(const char* a, const char* b) {
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    // The first pair of bytes that differ exactly decides between case twins, should the folded
    // comparison of their component find none; each component of a path decides by itself.
    int exact = 0;
    for (;; ++x, ++y) {
        const int rx = Rank(*x);
        const int ry = Rank(*y);
        if (rx <= 0 && ry <= 0) {
            if (exact != 0) return exact;
            if (rx != ry) return rx < ry ? -1 : 1;
            if (rx < 0) return 0;
            continue;
        }
        if (rx != ry) return rx < ry ? -1 : 1;
        if (exact == 0 && *x != *y) exact = *x < *y ? -1 : 1;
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
