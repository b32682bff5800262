/*
 * Escapes a name for one listing line and undoes the escapes again. Both directions ask
 * NeedsEscape, so they agree on which bytes may stand raw, and the reader takes only the spelling
 * the writer produces.
 */
#include "listing/PrintableName.h"

namespace {

// The parameter is unsigned because a UTF-8 byte from 0x80 up, held in a signed char, would be
// negative and pass for a control byte.
inline bool NeedsEscape(unsigned char c) { return c < 0x20 || c == 0x7F || c == '\\'; }

}  // namespace

const char* PrintableName(const char* name, char* buffer) {
    const char* scan = name;
    while (*scan != '\0' && !NeedsEscape(static_cast<unsigned char>(*scan))) ++scan;
    if (*scan == '\0') return name;

    static const char kHex[] = "0123456789ABCDEF";
    char* out = buffer;
    // Tested before each byte, so a name too long for buffer ends between two escapes, never
    // inside one.
    char* const last = buffer + kPrintableNameSize - 5;  // room for one escape and the NUL
    for (const char* in = name; *in != '\0' && out <= last; ++in) {
        const auto c = static_cast<unsigned char>(*in);
        if (c == '\\') {
            *out++ = '\\';
            *out++ = '\\';
        } else if (NeedsEscape(c)) {
            *out++ = '\\';
            *out++ = 'x';
            *out++ = kHex[c >> 4];
            *out++ = kHex[c & 0xF];
        } else {
            *out++ = static_cast<char>(c);
        }
    }
    *out = '\0';
    return buffer;
}

namespace {

// The value of an upper-case hex digit, or -1: the writer uses no other.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// On false, name may hold the bytes undone so far, without a NUL.
bool ReadPrintableName(const char* text, std::size_t length, char* name) {
    if (length == 0) return false;
    std::size_t out = 0;
    for (std::size_t i = 0; i < length; ++i) {
        // Keeps the last char of name free for the NUL written after the loop.
        if (out == MAX_PATH - 1) return false;
        auto c = static_cast<unsigned char>(text[i]);
        if (c == '\\') {
            if (i + 1 < length && text[i + 1] == '\\') {
                i += 1;
            } else {
                if (i + 3 >= length || text[i + 1] != 'x') return false;
                const int high = HexValue(text[i + 2]);
                const int low = HexValue(text[i + 3]);
                if (high < 0 || low < 0) return false;
                // For \x1F, high is 1 and low is 15, which gives 31.
                c = static_cast<unsigned char>(high << 4 | low);
                // Only what the writer escapes: a NUL ends a name, and \x5C is written \\.
                if (c == '\0' || c == '\\' || !NeedsEscape(c)) return false;
                i += 3;
            }
        } else if (c == '\0' || NeedsEscape(c)) {
            return false;
        }
        name[out++] = static_cast<char>(c);
    }
    name[out] = '\0';
    return true;
}
