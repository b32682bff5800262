// The listing reader on any bytes: either it names a bad line, the first one the writer could not
// have written, or every record it yields is written back by the writer into the very line it
// was read from (line end aside, and a byte order mark before the first line). Blank lines may end
// an accepted listing; none stands between its records.
//
// Input: the listing's bytes. The first byte also picks the piece size the parser is fed in, so
// lines split across pieces are tried too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "listing/ListingParser.h"

namespace {

class Collect : public ListingSink {
public:
    bool Take(const ListingRecord& record) override {
        records.push_back(record);
        return true;
    }
    std::vector<ListingRecord> records;
};

// The input's lines as the parser is to see them: split at LF, one CR before it dropped, a last
// line without LF kept when it is not empty, a UTF-8 byte order mark before the first dropped.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const bool ended = end != std::string::npos;
        if (!ended) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (lines.empty() && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 97;

    Collect sink;
    ListingParser parser(sink);
    bool ok = true;
    for (std::size_t at = 0; at < size && ok; at += piece)
        ok = parser.Feed(text.data() + at, piece < size - at ? piece : size - at);
    if (ok) ok = parser.Finish();

    std::vector<std::string> lines = Lines(text);
    if (!ok) {
        // Rejected: a line number within the input, every line before it read.
        if (parser.Refused() || parser.BadLine() == 0 || parser.BadLine() > lines.size()) std::abort();
        if (sink.records.size() != parser.BadLine() - 1) std::abort();
    } else {
        // The blank lines at the end give no record; no other line is blank.
        while (!lines.empty() && lines.back().empty()) lines.pop_back();
        if (parser.BadLine() != 0 || sink.records.size() != lines.size()) std::abort();
    }
    // Every record read is its line, as the writer writes it.
    for (std::size_t i = 0; i < sink.records.size(); ++i) {
        const ListingRecord& r = sink.records[i];
        char line[kListingLineSize];
        const std::size_t length = FormatListingLine(r.size, r.written, r.digestText, r.name, line);
        if (length == 0 || line[length - 1] != '\n') std::abort();
        if (lines[i] != std::string(line, length - 1)) std::abort();
    }
    return 0;
}
