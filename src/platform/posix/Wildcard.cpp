#include "platform/posix/Wildcard.h"

#include <cstring>

namespace {

inline unsigned char Fold(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// Greedy match with one backtrack point: on a mismatch only the most recent '*' needs to absorb
// one more character, so the match is linear in practice and never recursive.
bool MatchRange(const char* pattern, const char* patternEnd, const char* name) {
    const char* p = pattern;
    const char* n = name;
    const char* starP = nullptr;
    const char* starN = nullptr;
    while (*n != '\0') {
        if (p != patternEnd && *p == '*') {
            starP = ++p;
            starN = n;
        } else if (p != patternEnd &&
                   (*p == '?' || Fold(static_cast<unsigned char>(*p)) ==
                                     Fold(static_cast<unsigned char>(*n)))) {
            ++p;
            ++n;
        } else if (starP != nullptr) {
            p = starP;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p != patternEnd && *p == '*') ++p;
    return p == patternEnd;
}

}  // namespace

bool WildcardMatch(const char* pattern, const char* name) {
    const std::size_t length = std::strlen(pattern);
    const char* end = pattern + length;
    if (MatchRange(pattern, end, name)) return true;
    // "x.*" also stands for "x" with no extension at all.
    return length >= 2 && end[-2] == '.' && end[-1] == '*' && MatchRange(pattern, end - 2, name);
}
