// The wildcard matcher against a reference written straight from the rules: '*' any run of
// characters (none included), '?' exactly one, every other character itself with ASCII letters
// compared without regard to case, and a pattern ending in ".*" also matching what its part
// before ".*" matches. A character is a well-formed UTF-8 sequence (a scalar value in its
// shortest form), or else a single byte.
//
// Input: the pattern, a NUL, the name (without a NUL, the first half is the pattern).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Wildcard.h"

namespace {

std::string Fold(std::string c) {
    if (c.size() == 1 && c[0] >= 'A' && c[0] <= 'Z') c[0] = static_cast<char>(c[0] - 'A' + 'a');
    return c;
}

// Decodes the sequence the lead byte announces and keeps it only if it is the shortest form of a
// scalar value; anything else is one byte.
std::vector<std::string> Characters(const std::string& text) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        std::uint32_t value = length == 4 ? lead & 0x07u : length == 3 ? lead & 0x0Fu : lead & 0x1Fu;
        bool whole = length > 1 && lead < 0xF8 && i + length <= text.size();
        for (std::size_t k = 1; whole && k < length; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            whole = (c & 0xC0u) == 0x80u;
            value = (value << 6) | (c & 0x3Fu);
        }
        const std::uint32_t shortest = length == 4 ? 0x10000 : length == 3 ? 0x800 : 0x80;
        if (!whole || value < shortest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            length = 1;
        }
        out.push_back(text.substr(i, length));
        i += length;
    }
    return out;
}

// Does pattern[p..] match name[n..], counted in characters? Each (p, n) is worked out once, so
// runs of '*' stay cheap.
class Reference {
public:
    Reference(const std::string& pattern, const std::string& name)
        : pattern(Characters(pattern)), name(Characters(name)),
          known((this->pattern.size() + 1) * (this->name.size() + 1), -1) {}

    bool Matches(std::size_t p, std::size_t n) {
        signed char& memo = known[p * (name.size() + 1) + n];
        if (memo < 0) memo = Work(p, n) ? 1 : 0;
        return memo == 1;
    }

private:
    bool Work(std::size_t p, std::size_t n) {
        if (p == pattern.size()) return n == name.size();
        if (pattern[p] == "*") {
            // The star takes nothing, or one more character.
            return Matches(p + 1, n) || (n < name.size() && Matches(p, n + 1));
        }
        if (n == name.size()) return false;
        if (pattern[p] == "?" || Fold(pattern[p]) == Fold(name[n])) return Matches(p + 1, n + 1);
        return false;
    }

    const std::vector<std::string> pattern;
    const std::vector<std::string> name;
    std::vector<signed char> known;
};

bool ReferenceMatch(const std::string& pattern, const std::string& name) {
    if (Reference(pattern, name).Matches(0, 0)) return true;
    const std::size_t length = pattern.size();
    if (length >= 2 && pattern.compare(length - 2, 2, ".*") == 0) {
        const std::string stem = pattern.substr(0, length - 2);
        return Reference(stem, name).Matches(0, 0);
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Names and patterns are at most MAX_PATH - 1 characters.
    if (size > 600) return 0;
    const char* text = reinterpret_cast<const char*>(data);
    const void* nul = std::memchr(text, '\0', size);
    const std::size_t cut = nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : size / 2;
    std::string pattern(text, cut);
    std::string name(text + (nul != nullptr ? cut + 1 : cut), text + size);
    // Neither holds a NUL when it reaches the matcher.
    name = name.substr(0, name.find('\0'));
    if (pattern.size() > 259 || name.size() > 259) return 0;

    if (WildcardMatch(pattern.c_str(), name.c_str()) != ReferenceMatch(pattern, name)) std::abort();
    return 0;
}
