// Windows wildcard rules as the POSIX directory search applies them to one bare name.
#include "platform/Wildcard.h"

#include <gtest/gtest.h>

namespace {

struct WildcardCase {
    const char* pattern;
    const char* name;
    bool matches;
};

// Columns: pattern, name, whether the name matches.
const WildcardCase kCases[] = {
    // Literal characters, ASCII case ignored both ways.
    {"readme.txt", "readme.txt", true},
    {"README.TXT", "readme.txt", true},
    {"readme.txt", "ReadMe.TxT", true},
    {"readme.txt", "readme.tx", false},
    {"readme.tx", "readme.txt", false},
    {"_a", "_A", true},
    {"_", "\x7f", false},  // '_' and DEL differ by 0x20 but are not letters
    {"@", "`", false},     // neither are '@' and '`'
    {"[", "{", false},
    // "*" alone: every name, the dot entries too.
    {"*", "x", true},
    {"*", "x.txt", true},
    {"*", ".hidden", true},
    {"*", ".", true},
    {"*", "..", true},
    // "*.*": every name, with or without a dot, "." and "..".
    {"*.*", "x.txt", true},
    {"*.*", "nodot", true},
    {"*.*", ".hidden", true},
    {"*.*", "trailing.", true},
    {"*.*", ".", true},
    {"*.*", "..", true},
    {"*.*", "a.b.c", true},
    // A final ".*" also matches what the part before it matches.
    {"a.*", "a", true},
    {"a.*", "a.txt", true},
    {"a.*", "A.", true},
    {"a.*", "ab", false},
    {"a.*", "ba.txt", false},
    {"a*.*", "abc", true},
    {"a*.*", "bac", false},
    // Also for names that have a dot: the ".*" may match nothing at all.
    {"*.tar.*", "foo.tar", true},
    {"*.tar.*", "foo.tar.gz", true},
    {"*.*.*", "x.c", true},
    {"*.tar.*", "foo.tgz", false},
    // '?' is exactly one character, never none.
    {"?", "a", true},
    {"?", "", false},
    {"?", "ab", false},
    {"a?c", "abc", true},
    {"a?c", "ac", false},
    {"a?c", "a.c", true},
    {"??", "..", true},
    {"???.txt", "abc.txt", true},
    {"???.txt", "ab.txt", false},
    {"x?", "x", false},
    // '?' is one UTF-8 character: two, three and four bytes alike ("é", "€", "😀").
    {"?", "\xC3\xA9", true},
    {"??", "\xC3\xA9", false},
    {"?", "\xE2\x82\xAC", true},
    {"??", "\xE2\x82\xAC", false},
    {"?", "\xF0\x9F\x98\x80", true},
    {"??", "\xF0\x9F\x98\x80", false},
    {"a?c", "a\xE6\x97\xA5" "c", true},  // "a日c"
    {"*??", "\xE2\x82\xAC", false},       // a '*' never ends inside a character
    {"*?", "\xE2\x82\xAC", true},
    {"?\xA9", "\xC3\xA9", false},          // nor does a literal byte match inside one
    {"\xC3?", "\xC3\xA9", false},
    {"\xC3\xA9?", "\xC3\xA9\xC3\xA8", true},  // "é?" and "éè"
    {"\xC3\xA9", "\xC3\x89", false},       // "é" and "É": case is folded for ASCII only
    // A byte that does not start a well-formed character is one character on its own.
    {"?", "\xFF", true},
    {"?", "\xA9", true},               // a lone continuation byte
    {"??", "\xC3" "a", true},          // a lead byte without its continuation
    {"??", "\xE2\x82", true},          // a three-byte character cut short
    {"???", "\xF0\x9F\x98", true},     // a four-byte one cut short
    {"??", "\xC0\xAF", true},          // an overlong '/'
    {"???", "\xED\xA0\x80", true},     // a UTF-16 surrogate
    {"????", "\xF4\x90\x80\x80", true},  // past U+10FFFF
    {"?", "\xF4\x8F\xBF\xBF", true},     // U+10FFFF itself
    // '?' before a dot: the dot ends the character, and '?' never matches nothing.
    {"?.txt", "a.txt", true},
    {"?.txt", "\xC3\xA9.txt", true},
    {"??.txt", "\xC3\xA9.txt", false},
    {"?.txt", "\xC3.txt", true},
    {"??.txt", "\xE2\x82.txt", true},
    {"?.txt", "\xF0\x9F\x98\x80.txt", true},
    {"a?.txt", "a.txt", false},
    {"??.*", "a.", true},
    {"?.*", "\xE2\x82\xAC", true},
    // An extension pattern is anchored at the end of the name.
    {"*.txt", "x.txt", true},
    {"*.txt", "x.TXT", true},
    {"*.txt", "x.txt.bak", false},
    {"*.txt", "txt", false},
    {"*.txt", ".txt", true},
    {"*.txt", "a.b.txt", true},
    // Several stars.
    {"*a*b*", "ab", true},
    {"*a*b*", "xxaxxbxx", true},
    {"*a*b*", "ba", false},
    {"**", "", true},
    {"a**b", "ab", true},
    {"*.*.*", "a.b.c", true},
    {"*x*y*z", "xyzxyzxy", false},
    {"*x*y*z", "xyzxyzxyz", true},
    // '[' and ']' are plain characters: there are no classes.
    {"[ab].txt", "[ab].txt", true},
    {"[ab].txt", "a.txt", false},
    {"[*", "[x", true},
    {"[*", "x", false},
    {"a]", "a]", true},
    // A trailing dot is literal: no "no extension" rewrite.
    {"a.", "a.", true},
    {"a.", "a", false},
    {"*.", "nodot", false},
    {"*.", "dot.", true},
    {"*.", "x.txt", false},
    // No 8.3 rewrites: a long name is matched as it is.
    {"longna~1.txt", "longname.txt", false},
    {"*.htm", "page.html", false},
    // Empty pattern and empty name.
    {"", "", true},
    {"", "a", false},
    {"a", "", false},
    {"*", "", true},
    // Backslash and other punctuation are literal too.
    {"a\\b", "a\\b", true},
    {"a\\*", "a*", false},
    {"a b", "a b", true},
};

TEST(WildcardMatchTest, Table) {
    for (const auto& c : kCases) {
        EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.matches)
            << "pattern \"" << c.pattern << "\" name \"" << c.name << "\"";
    }
}

}  // namespace
