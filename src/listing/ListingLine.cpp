#include "listing/ListingLine.h"

#include <charconv>
#include <chrono>
#include <cstring>

namespace {

// printf's "%0*d" of a WORD: at least width digits, zeros in front.
char* PutZeroPadded(char* out, WORD value, int width) {
    char digits[8];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    for (auto length = static_cast<int>(end - digits); length < width; ++length) *out++ = '0';
    std::memcpy(out, digits, static_cast<std::size_t>(end - digits));
    return out + (end - digits);
}

char* PutText(char* out, const char* text) {
    const std::size_t length = std::strlen(text);
    std::memcpy(out, text, length);
    return out + length;
}

char* PutBlanks(char* out) {
    *out++ = ' ';
    *out++ = ' ';
    return out;
}

// The size as the listing prints it: right-aligned in 12 columns, wider when it has more digits.
constexpr int kSizeColumns = 12;

// Reads exactly count decimal digits at text; -1 when any is not one.
int Digits(const char* text, int count) {
    int value = 0;
    for (int i = 0; i < count; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// Whether count chars at text are all uppercase hex digits. Without a branch per digit: a digest's
// digits fall at random among 0-9 and A-F, so such a branch is mispredicted every other digit, and
// vorcheck reads every line twice.
bool AllUpperHex(const char* text, int count) {
    bool all = true;
    for (int i = 0; i < count; ++i) {
        const auto c = static_cast<unsigned>(static_cast<unsigned char>(text[i]));
        all &= (c - '0' <= 9u) | (c - 'A' <= 5u);
    }
    return all;
}

// The years a FILETIME can reach: 1601 up to where Windows refuses it, in 30828.
constexpr int kFirstYear = 1601;
constexpr int kLastYear = 30828;

}  // namespace

std::size_t FormatListingLine(FileSize size, const SYSTEMTIME& written, const char* digestText,
                              const char* name, char* line) {
    char sizeText[24];
    const auto sizeEnd = std::to_chars(sizeText, sizeText + sizeof sizeText, static_cast<PrintedSize>(size)).ptr;
    const auto sizeLength = static_cast<int>(sizeEnd - sizeText);
    char* out = line;
    for (int pad = sizeLength; pad < kSizeColumns; ++pad) *out++ = ' ';
    std::memcpy(out, sizeText, static_cast<std::size_t>(sizeLength));
    out += sizeLength;

    out = PutBlanks(out);
    out = PutZeroPadded(out, written.wYear, 4);
    *out++ = '-';
    out = PutZeroPadded(out, written.wMonth, 2);
    *out++ = '-';
    out = PutZeroPadded(out, written.wDay, 2);
    out = PutBlanks(out);
    out = PutZeroPadded(out, written.wHour, 2);
    *out++ = ':';
    out = PutZeroPadded(out, written.wMinute, 2);
    *out++ = ':';
    out = PutZeroPadded(out, written.wSecond, 2);
    out = PutBlanks(out);
    out = PutText(out, digestText);
    out = PutBlanks(out);
    char nameBuffer[kPrintableNameSize];
    out = PutText(out, PrintableName(name, nameBuffer));
    *out++ = '\n';
    return static_cast<std::size_t>(out - line);
}

bool ParseListingLine(const char* text, std::size_t length, ListingRecord& record) {
    const char* const end = text + length;
    const char* at = text;

    // Size: blanks up to the twelfth column, then the number as to_chars writes it.
    while (at < end && *at == ' ') ++at;
    const char* const number = at;
    while (at < end && *at != ' ') ++at;
    const auto blanks = number - text;
    const auto digits = at - number;
    if (digits == 0 || (digits < kSizeColumns ? blanks + digits != kSizeColumns : blanks != 0)) return false;
    PrintedSize size{};
    const auto parsed = std::from_chars(number, at, size);
    if (parsed.ec != std::errc() || parsed.ptr != at) return false;
    // Only the writer's own form: no leading zero, no "-0".
    char canonical[24];
    const auto canonicalEnd = std::to_chars(canonical, canonical + sizeof canonical, size).ptr;
    if (canonicalEnd - canonical != digits || std::memcmp(canonical, number, static_cast<std::size_t>(digits)) != 0)
        return false;

    // "  YYYY-MM-DD  HH:MM:SS  ", the year five digits from 10000 on.
    if (end - at < 2 || at[0] != ' ' || at[1] != ' ') return false;
    at += 2;
    const int yearDigits = (end - at > 5 && at[4] != '-') ? 5 : 4;
    if (yearDigits == 5 && at[0] == '0') return false;
    constexpr int kDateTimeTail = 1 + 2 + 1 + 2 + 2 + 8 + 2;  // "-MM-DD  HH:MM:SS  "
    if (end - at < yearDigits + kDateTimeTail) return false;
    const int year = Digits(at, yearDigits);
    at += yearDigits;
    if (at[0] != '-' || at[3] != '-' || at[6] != ' ' || at[7] != ' ' || at[10] != ':' ||
        at[13] != ':' || at[16] != ' ' || at[17] != ' ')
        return false;
    const int month = Digits(at + 1, 2);
    const int day = Digits(at + 4, 2);
    const int hour = Digits(at + 8, 2);
    const int minute = Digits(at + 11, 2);
    const int second = Digits(at + 14, 2);
    at += kDateTimeTail;
    if (year < kFirstYear || year > kLastYear || month < 0 || day < 0 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59)
        return false;
    const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                           std::chrono::day{static_cast<unsigned>(day)}};
    if (!date.ok()) return false;

    // The digest, two blanks, and the name, which runs to the line end.
    constexpr int kDigestDigits = 40;
    if (end - at < kDigestDigits + 2) return false;
    if (!AllUpperHex(at, kDigestDigits)) return false;
    if (at[kDigestDigits] != ' ' || at[kDigestDigits + 1] != ' ') return false;
    if (!ReadPrintableName(at + kDigestDigits + 2, static_cast<std::size_t>(end - at - kDigestDigits - 2), record.name))
        return false;
    std::memcpy(record.digestText, at, kDigestDigits);
    record.digestText[kDigestDigits] = '\0';

    record.size = static_cast<FileSize>(size);
    record.written = SYSTEMTIME{};
    record.written.wYear = static_cast<WORD>(year);
    record.written.wMonth = static_cast<WORD>(month);
    record.written.wDay = static_cast<WORD>(day);
    record.written.wHour = static_cast<WORD>(hour);
    record.written.wMinute = static_cast<WORD>(minute);
    record.written.wSecond = static_cast<WORD>(second);
    return true;
}
