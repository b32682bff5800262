/*
 * Cuts a listing that arrives in arbitrary pieces into lines and passes each parsed record to the
 * sink. Feed reads a line in place when it lies whole in one piece and otherwise gathers it in
 * pending; Finish hands over what is left there. Both go through TakeLine, which counts the lines,
 * and the first bad line or refused record stops the parser for good.
 */
#include "listing/ListingParser.h"

#include <cstring>

namespace {

// U+FEFF in UTF-8.
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

}  // namespace

ListingParser::ListingParser(ListingSink& sink)
    : sink(sink), record{}, pending{}, pendingLength(0), pendingTooLong(false), lineNumber(0),
      blankLine(0), badLine(0), refused(false) {}

bool ListingParser::Feed(const char* data, std::size_t size) {
    if (badLine != 0 || refused) return false;
    const char* const end = data + size;
    while (data < end) {
        const auto* feed = static_cast<const char*>(std::memchr(data, '\n', static_cast<std::size_t>(end - data)));
        const char* const stop = feed != nullptr ? feed : end;
        const auto length = static_cast<std::size_t>(stop - data);
        if (feed != nullptr && pendingLength == 0 && !pendingTooLong) {
            // The common case: the whole line lies in this piece.
            if (!TakeLine(data, length)) return false;
        } else {
            if (pendingTooLong || pendingLength + length > sizeof pending) {
                // The rest of an overlong line is dropped but still followed to its line feed,
                // where TakeLine counts it and names it as bad.
                pendingTooLong = true;
            } else {
                std::memcpy(pending + pendingLength, data, length);
                pendingLength += length;
            }
            if (feed != nullptr) {
                const bool taken = TakeLine(pending, pendingLength);
                pendingLength = 0;
                if (!taken) return false;
            }
        }
        data = feed != nullptr ? feed + 1 : end;
    }
    return true;
}

bool ListingParser::Finish() {
    if (badLine != 0 || refused) return false;
    // After a final line feed nothing is pending, so no extra blank line is counted. The flag is
    // tested too because an overlong first piece leaves pendingLength at 0.
    if (pendingLength == 0 && !pendingTooLong) return true;
    const bool taken = TakeLine(pending, pendingLength);
    pendingLength = 0;
    return taken;
}

bool ListingParser::TakeLine(const char* text, std::size_t length) {
    ++lineNumber;
    if (length > 0 && text[length - 1] == '\r') --length;
    // A Windows editor's byte order mark before the first line.
    if (lineNumber == 1 && length >= sizeof kByteOrderMark - 1 && !pendingTooLong &&
        std::memcmp(text, kByteOrderMark, sizeof kByteOrderMark - 1) == 0) {
        text += sizeof kByteOrderMark - 1;
        length -= sizeof kByteOrderMark - 1;
    }
    // Blank lines may end the listing; one that a listing line follows is the first bad line.
    if (length == 0 && !pendingTooLong) {
        if (blankLine == 0) blankLine = lineNumber;
        return true;
    }
    if (blankLine != 0) {
        badLine = blankLine;
        return false;
    }
    if (pendingTooLong || !ParseListingLine(text, length, record)) {
        pendingTooLong = false;
        badLine = lineNumber;
        return false;
    }
    if (!sink.Take(record)) {
        refused = true;
        return false;
    }
    return true;
}
