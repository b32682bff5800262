#include "walk/ProgressText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

using Count = unsigned long long;

const char* const kSizeUnits[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
const char* const kRateUnits[] = {"B/s", "KiB/s", "MiB/s", "GiB/s", "TiB/s"};
constexpr int kLastRateUnit = 4;

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

int Length(int written) { return written < 0 ? 0 : written; }

// Appends piece to text of length at, within limit characters; false (text unchanged) when it
// does not fit.
bool Append(char* text, int& at, int limit, const char* piece) {
    const int length = static_cast<int>(std::strlen(piece));
    if (at + length > limit) return false;
    std::memcpy(text + at, piece, static_cast<std::size_t>(length));
    at += length;
    text[at] = '\0';
    return true;
}

int Percent(std::uint64_t done, std::uint64_t size) {
    done = std::min(done, size);
    // done * 100 stays within 64 bits.
    while (size > (~std::uint64_t{0}) / 100) {
        // Shifting both keeps their ratio, and one pass is enough: a 64-bit size shifted by 8 is
        // under 2^56, below the bound of about 1.8 * 10^17.
        done >>= 8;
        size >>= 8;
    }
    // Rounds down, so 199 of 200 gives 99; a size of 0 counts as finished and is never divided by.
    return size == 0 ? 100 : static_cast<int>(done * 100 / size);
}

}  // namespace

int FormatCount(std::uint64_t n, char* out) {
    char digits[kFigureTextSize];
    const int length = Length(std::snprintf(digits, sizeof digits, "%llu", static_cast<Count>(n)));
    int at = 0;
    for (int i = 0; i < length; ++i) {
        // A comma goes in when a multiple of three digits is left: in 12345 that is at i = 2. The
        // longest value takes 20 digits and 6 commas, within kFigureTextSize.
        if (i > 0 && (length - i) % 3 == 0) out[at++] = ',';
        out[at++] = digits[i];
    }
    out[at] = '\0';
    return at;
}

int FormatSize(std::uint64_t bytes, char* out) {
    if (bytes < 1024) return Length(std::snprintf(out, kFigureTextSize, "%llu B", static_cast<Count>(bytes)));
    int unit = 1;
    std::uint64_t divisor = 1024;
    while (unit < 6 && bytes / divisor >= 1024) {
        ++unit;
        divisor *= 1024;
    }
    // Tenths, rounded half up; (bytes % divisor) * 10 fits, divisor being at most 2^60.
    std::uint64_t tenths = bytes / divisor * 10 + (bytes % divisor * 10 + divisor / 2) / divisor;
    // Rounding can carry to 1024.0: 1048575 bytes are 1023 KiB and 1023 bytes, which gives 10240
    // tenths, written as 1.0 MiB.
    if (tenths >= 10240 && unit < 6) {
        ++unit;
        tenths = 10;
    }
    return Length(std::snprintf(out, kFigureTextSize, "%llu.%llu %s", static_cast<Count>(tenths / 10),
                                static_cast<Count>(tenths % 10), kSizeUnits[unit]));
}

int FormatRate(std::uint64_t bytes, std::uint64_t milliseconds, char* out) {
    out[0] = '\0';
    if (milliseconds == 0) return 0;
    constexpr std::uint64_t kMost = ~std::uint64_t{0};
    const std::uint64_t perMillisecond = bytes / milliseconds;
    // Quotient and remainder are scaled apart, as bytes * 1000 could overflow: 5 bytes in 2 ms
    // give 2 * 1000 + 1 * 1000 / 2 = 2500. The - 1 leaves room for the second term; a larger rate
    // is held at the maximum.
    const std::uint64_t rate = perMillisecond > kMost / 1000 - 1
                                   ? kMost
                                   : perMillisecond * 1000 + bytes % milliseconds * 1000 / milliseconds;
    int unit = 0;
    std::uint64_t divisor = 1;
    // Binary units, as the size beside it has; a new unit from 1000 on keeps three figures at most.
    while (unit < kLastRateUnit && rate / divisor >= 1000) {
        ++unit;
        divisor *= 1024;
    }
    if (unit == 0) return Length(std::snprintf(out, kFigureTextSize, "%llu B/s", static_cast<Count>(rate)));
    const std::uint64_t whole = rate / divisor;
    const std::uint64_t rest = rate % divisor;
    if (whole < 10) {
        const std::uint64_t tenths = whole * 10 + (rest * 10 + divisor / 2) / divisor;
        if (tenths < 100)
            return Length(std::snprintf(out, kFigureTextSize, "%llu.%llu %s", static_cast<Count>(tenths / 10),
                                        static_cast<Count>(tenths % 10), kRateUnits[unit]));
        return Length(std::snprintf(out, kFigureTextSize, "10 %s", kRateUnits[unit]));
    }
    const std::uint64_t rounded = whole + (rest >= divisor - rest ? 1 : 0);
    // 1023500 B/s is 999 KiB/s and 524 bytes over, which rounds to 1000, so it becomes 1.0 MiB/s.
    if (rounded >= 1000 && unit < kLastRateUnit)
        return Length(std::snprintf(out, kFigureTextSize, "1.0 %s", kRateUnits[unit + 1]));
    return Length(std::snprintf(out, kFigureTextSize, "%llu %s", static_cast<Count>(rounded), kRateUnits[unit]));
}

int CutName(const char* name, int width, char* out) {
    const int length = static_cast<int>(std::strlen(name));
    if (length <= width) {
        std::memcpy(out, name, static_cast<std::size_t>(length) + 1);
        return length;
    }
    out[0] = '\0';
    if (width < 5) return 0;
    // The end keeps the larger half: it holds the extension.
    const int kept = width - 3;
    // When name[head] lies inside a UTF-8 sequence, head moves back to the sequence's first byte.
    // The tail gains the bytes given up, then moves forward to a sequence start itself, so the
    // result can be shorter than width.
    int head = kept / 2;
    while (head > 0 && IsContinuation(name[head])) --head;
    int tail = length - (kept - head);
    while (tail < length && IsContinuation(name[tail])) ++tail;
    std::memcpy(out, name, static_cast<std::size_t>(head));
    std::memcpy(out + head, "...", 3);
    std::memcpy(out + head + 3, name + tail, static_cast<std::size_t>(length - tail) + 1);
    return head + 3 + (length - tail);
}

int FormatProgress(const ProgressFigures& figures, int columns, char* text) {
    const int limit = std::min(columns, kProgressColumns) - 1;
    text[0] = '\0';
    if (limit <= 0) return 0;

    char count[2 * kFigureTextSize + 24];
    FormatCount(figures.files, count);
    std::strcat(count, figures.files == 1 ? " file" : " files");
    if (figures.directories > 0) {
        char directories[kFigureTextSize];
        FormatCount(figures.directories, directories);
        std::strcat(count, " in ");
        std::strcat(count, directories);
        std::strcat(count, figures.directories == 1 ? " directory" : " directories");
    }
    char size[kFigureTextSize + 2] = ", ";
    FormatSize(figures.bytes, size + 2);
    char rate[kFigureTextSize + 2] = ", ";
    if (FormatRate(figures.bytes, figures.milliseconds, rate + 2) == 0) rate[0] = '\0';

    int at = 0;
    Append(text, at, kProgressTextSize - 1, figures.program);
    Append(text, at, kProgressTextSize - 1, ": ");
    if (at > limit || !Append(text, at, limit, count)) {
        // Narrower than the name and the count: the count alone, or nothing.
        at = 0;
        text[0] = '\0';
        Append(text, at, limit, count);
        return at;
    }
    // What does not fit is left out from the end.
    if (!Append(text, at, limit, size) || !Append(text, at, limit, rate)) return at;

    if (figures.name == nullptr) return at;
    char percent[kFigureTextSize];
    const int percentLength =
        Length(std::snprintf(percent, sizeof percent, " %d%%", Percent(figures.done, figures.size)));
    char name[kProgressTextSize + 1];
    const int room = limit - at - 2 - percentLength;
    if (room <= 0 || CutName(figures.name, std::min(room, kProgressTextSize), name) == 0) return at;
    Append(text, at, limit, "  ");
    Append(text, at, limit, name);
    Append(text, at, limit, percent);
    return at;
}
