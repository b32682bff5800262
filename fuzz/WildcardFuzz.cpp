// The wildcard matcher against a reference written straight from the rules: '*' any run of
// characters (none included), '?' exactly one, every other character itself with ASCII letters
// compared without regard to case, and a pattern ending in ".*" also matching what its part
// before ".*" matches.
//
// Input: the pattern, a NUL, the name (without a NUL, the first half is the pattern).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/Wildcard.h"

namespace {

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Does pattern[p..] match name[n..]? Each (p, n) is worked out once, so runs of '*' stay cheap.
class Reference {
public:
    Reference(const std::string& pattern, const std::string& name)
        : pattern(pattern), name(name), known((pattern.size() + 1) * (name.size() + 1), -1) {}

    bool Matches(std::size_t p, std::size_t n) {
        signed char& memo = known[p * (name.size() + 1) + n];
        if (memo < 0) memo = Work(p, n) ? 1 : 0;
        return memo == 1;
    }

private:
    bool Work(std::size_t p, std::size_t n) {
        if (p == pattern.size()) return n == name.size();
        if (pattern[p] == '*') {
            // The star takes nothing, or one more character.
            return Matches(p + 1, n) || (n < name.size() && Matches(p, n + 1));
        }
        if (n == name.size()) return false;
        if (pattern[p] == '?' || Fold(pattern[p]) == Fold(name[n])) return Matches(p + 1, n + 1);
        return false;
    }

    const std::string& pattern;
    const std::string& name;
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
