// A file name made safe for one listing line: control bytes and backslashes escaped, every other
// byte as it is.
#include "listing/PrintableName.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

struct EscapeCase {
    std::string name;
    const char* printed;
};

// Columns: the name, as it is printed. Each control byte stands between '<' and '>', which are no
// hex digits, so no escape in the source runs on into the next character.
const EscapeCase kEscapeCases[] = {
    {"<\x01>", "<\\x01>"}, {"<\x02>", "<\\x02>"}, {"<\x03>", "<\\x03>"}, {"<\x04>", "<\\x04>"},
    {"<\x05>", "<\\x05>"}, {"<\x06>", "<\\x06>"}, {"<\x07>", "<\\x07>"}, {"<\x08>", "<\\x08>"},
    {"<\x09>", "<\\x09>"}, {"<\x0A>", "<\\x0A>"}, {"<\x0B>", "<\\x0B>"}, {"<\x0C>", "<\\x0C>"},
    {"<\x0D>", "<\\x0D>"}, {"<\x0E>", "<\\x0E>"}, {"<\x0F>", "<\\x0F>"}, {"<\x10>", "<\\x10>"},
    {"<\x11>", "<\\x11>"}, {"<\x12>", "<\\x12>"}, {"<\x13>", "<\\x13>"}, {"<\x14>", "<\\x14>"},
    {"<\x15>", "<\\x15>"}, {"<\x16>", "<\\x16>"}, {"<\x17>", "<\\x17>"}, {"<\x18>", "<\\x18>"},
    {"<\x19>", "<\\x19>"}, {"<\x1A>", "<\\x1A>"}, {"<\x1B>", "<\\x1B>"}, {"<\x1C>", "<\\x1C>"},
    {"<\x1D>", "<\\x1D>"}, {"<\x1E>", "<\\x1E>"}, {"<\x1F>", "<\\x1F>"}, {"<\x7F>", "<\\x7F>"},
    // A backslash doubled, so an escape in the listing is never ambiguous.
    {"\\", "\\\\"},
    {"back\\slash", "back\\\\slash"},
    {"\\x41", "\\\\x41"},  // looks like an escape, is not one
    // Several in one name, at both ends, next to each other.
    {"\x01start", "\\x01start"},
    {"end\x1F", "end\\x1F"},
    {"\t\t", "\\x09\\x09"},
    {"a\nb\rc", "a\\x0Ab\\x0Dc"},
    {"\\\x7F\\", "\\\\\\x7F\\\\"},
    // Bytes from 0x80 on go out untouched beside an escape: UTF-8 and not UTF-8 alike.
    {"caf\xC3\xA9\t", "caf\xC3\xA9\\x09"},
    {"\x80\x1B\xFF", "\x80\\x1B\xFF"},
};

TEST(PrintableNameTest, ControlBytesAndBackslashesAreEscaped) {
    for (const auto& c : kEscapeCases) {
        char buffer[kPrintableNameSize];
        EXPECT_STREQ(PrintableName(c.name.c_str(), buffer), c.printed) << "printed as " << c.printed;
    }
}

TEST(PrintableNameTest, NameWithNothingToEscapeIsReturnedItself) {
    // Columns: the name. Spaces, punctuation, 0x20 and 0x7E at the edges of the printable range,
    // bytes from 0x80 on.
    const char* const names[] = {"a.txt", "", " ", "~", "-dash", "with space", "!#$%&'()*+,;=@[]^_`{|}",
                                 "caf\xC3\xA9", "\x80", "\xFF\xFE latin"};
    for (const char* name : names) {
        char buffer[kPrintableNameSize];
        std::memset(buffer, 'u', sizeof buffer);
        EXPECT_EQ(PrintableName(name, buffer), name) << name;
        EXPECT_EQ(buffer[0], 'u') << "the buffer is left alone for " << name;
    }
}

TEST(PrintableNameTest, LongestNameAllEscapedFitsTheBuffer) {
    // MAX_PATH - 1 = 259 bytes, each written as four characters (two for a backslash), and the NUL.
    struct LongCase {
        char byte;
        const char* printed;
    };
    const LongCase cases[] = {{'\x01', "\\x01"}, {'\x1F', "\\x1F"}, {'\x7F', "\\x7F"}, {'\\', "\\\\"}};
    for (const auto& c : cases) {
        const std::string name(259, c.byte);
        std::string expected;
        for (int i = 0; i < 259; ++i) expected += c.printed;
        // The buffer with a guard after it that nothing may write.
        char buffer[kPrintableNameSize + 16];
        std::memset(buffer, 'g', sizeof buffer);
        const char* printed = PrintableName(name.c_str(), buffer);
        ASSERT_EQ(printed, buffer) << c.printed;
        EXPECT_EQ(std::string(printed), expected) << c.printed;
        EXPECT_LE(expected.size() + 1, static_cast<std::size_t>(kPrintableNameSize));
        EXPECT_EQ(std::string(buffer + kPrintableNameSize, 16), std::string(16, 'g')) << c.printed;
    }
}

}  // namespace
