#include "platform/Wildcard.h"

#include <cstring>

#include "platform/NameOrder.h"

namespace {

inline bool IsContinuation(unsigned char c, unsigned char low = 0x80, unsigned char high = 0xBF) {
    return c >= low && c <= high;
}

// Bytes of the character at s: a well-formed UTF-8 sequence is one character, as Windows sees one
// UTF-16 unit, and so is any byte that does not start one. The terminator is never a continuation
// byte, so this never reads past the end.
std::size_t CharLength(const char* s) {
    const auto* u = reinterpret_cast<const unsigned char*>(s);
    const unsigned char lead = u[0];
    if (lead < 0xC2 || lead > 0xF4) return 1;
    if (lead < 0xE0) return IsContinuation(u[1]) ? 2 : 1;
    // The second byte's range rules out overlong forms, surrogates and code points past U+10FFFF.
    const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    if (!IsContinuation(u[1], low, high) || !IsContinuation(u[2])) return 1;
    if (lead < 0xF0) return 3;
    return IsContinuation(u[3]) ? 4 : 1;
}

// One character of the pattern against one of the name, ASCII letters folded.
bool SameChar(const char* p, std::size_t pLength, const char* n, std::size_t nLength) {
    if (pLength != nLength) return false;
    if (pLength == 1) return FoldCase(static_cast<unsigned char>(*p)) == FoldCase(static_cast<unsigned char>(*n));
    return std::memcmp(p, n, pLength) == 0;
}

// Greedy match with one backtrack point: on a mismatch only the most recent '*' needs to absorb
// one more character, so the match is linear in practice and never recursive. Both sides step by
// whole characters, so a '*' never ends inside one.
bool MatchRange(const char* pattern, const char* patternEnd, const char* name) {
    const char* p = pattern;
    const char* n = name;
    const char* starP = nullptr;
    const char* starN = nullptr;
    while (*n != '\0') {
        const std::size_t nLength = CharLength(n);
        const std::size_t pLength = p != patternEnd ? CharLength(p) : 0;
        if (p != patternEnd && *p == '*') {
            starP = ++p;
            starN = n;
        } else if (p != patternEnd && (*p == '?' || SameChar(p, pLength, n, nLength))) {
            p += pLength;
            n += nLength;
        } else if (starP != nullptr) {
            p = starP;
            starN += CharLength(starN);
            n = starN;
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
