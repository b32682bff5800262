/*
 * Returns the name itself when nothing in it needs escaping, else an escaped copy in the caller's
 * buffer, which must then outlive the result.
 */
#include "driver/PrintableName.h"

namespace {

// The backslash counts too, so a name holding the text \x0A differs from an escaped line feed.
inline bool NeedsEscape(unsigned char c) { return c < 0x20 || c == 0x7F || c == '\\'; }

}  // namespace

const char* PrintableName(const char* name, char* buffer) {
    const char* scan = name;
    while (*scan != '\0' && !NeedsEscape(static_cast<unsigned char>(*scan))) ++scan;
    if (*scan == '\0') return name;

    static const char kHex[] = "0123456789ABCDEF";
    char* out = buffer;
    // An escape started here fills four characters and leaves the fifth for the NUL; a longer name
    // is cut between escapes, not inside one.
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
