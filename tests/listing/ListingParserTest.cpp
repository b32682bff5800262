// A listing split into lines, whatever pieces it comes in: LF and CR LF, a byte order mark and
// blank lines at the end, the line numbers of the first bad line, and a sink that runs out of room.
#include "listing/ListingParser.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Checks how a listing is split into records by feeding text to a ListingParser and collecting the
// names it hands to a sink. Parse drives one whole run, Feed until it fails or the text ends and
// then Finish, and returns the outcome for comparison with a table row. The last two tests call
// the parser directly, to see what it does after a failure.
class Names : public ListingSink {
public:
    // Room is checked before anything is stored, so a refused record leaves no name behind: with
    // room 2 the first two names are kept and the third call returns false.
    bool Take(const ListingRecord& record) override {
        if (room == 0) return false;
        --room;
        names.push_back(record.name);
        return true;
    }

    std::vector<std::string> names;
    int room = 1 << 30;
};

// The fixed columns take 78 bytes before the name, so Line("a") is 80 bytes with its LF. The
// digest starts at byte 36, and a cut to 50 bytes leaves 14 of its 40 digits.
std::string Line(const std::string& name, const char* end = "\n") {
    return "           3  2026-12-22  03:33:26  8EB208F7E05D987A9B044A8E98C6B087F15A0BFC  " + name + end;
}

struct Parsed {
    bool ok;
    // Counted from 1; 0 means that no line was bad.
    unsigned long long badLine;
    std::vector<std::string> names;
};

// The listing fed in pieces of piece bytes (all at once for 0).
Parsed Parse(const std::string& listing, std::size_t piece = 0) {
    Names sink;
    ListingParser parser(sink);
    bool ok = true;
    // One more than the size keeps the step above zero even for an empty listing, for which Feed
    // is never called and Finish alone decides.
    if (piece == 0) piece = listing.size() + 1;
    for (std::size_t at = 0; at < listing.size() && ok; at += piece)
        ok = parser.Feed(listing.data() + at, std::min(piece, listing.size() - at));
    // Finish is skipped once Feed has failed, so the result is that of the first failure.
    if (ok) ok = parser.Finish();
    return {ok, parser.BadLine(), sink.names};
}

struct ParseCase {
    const char* what;
    std::string listing;
    bool ok;
    unsigned long long badLine;
    std::vector<std::string> names;
};

TEST(ListingParserTest, LinesAndLineEnds) {
    const ParseCase cases[] = {
        {"empty: a directory with nothing listed", "", true, 0, {}},
        {"LF", Line("a") + Line("b"), true, 0, {"a", "b"}},
        {"CR LF", Line("a", "\r\n") + Line("b", "\r\n"), true, 0, {"a", "b"}},
        {"mixed", Line("a", "\r\n") + Line("b"), true, 0, {"a", "b"}},
        {"the last line without its end", Line("a") + Line("b", ""), true, 0, {"a", "b"}},
        {"an escaped CR is part of the name", Line("a\\x0D", "\r\n"), true, 0, {"a\r"}},
        {"an empty line between lines", Line("a") + "\n" + Line("b"), false, 2, {"a"}},
        {"blank lines at the end", Line("a") + "\n\r\n\n", true, 0, {"a"}},
        {"blank lines, then a line", Line("a") + "\n\n" + Line("b"), false, 2, {"a"}},
        {"blank lines, then junk", Line("a") + "\n\nx", false, 2, {"a"}},
        {"only blank lines", "\n\n", true, 0, {}},
        {"a byte order mark first", "\xEF\xBB\xBF" + Line("a") + Line("b"), true, 0, {"a", "b"}},
        {"a byte order mark alone", "\xEF\xBB\xBF", true, 0, {}},
        {"a byte order mark, blank lines", "\xEF\xBB\xBF\r\n\r\n", true, 0, {}},
        {"a byte order mark on the second line", Line("a") + "\xEF\xBB\xBF" + Line("b"), false, 2, {"a"}},
        {"two byte order marks", "\xEF\xBB\xBF\xEF\xBB\xBF" + Line("a"), false, 1, {}},
        {"half a byte order mark", "\xEF\xBB" + Line("a"), false, 1, {}},
        {"CR alone ends no line", Line("a", "\r") + Line("b"), false, 1, {}},
        {"two CRs", Line("a", "\r\r\n"), false, 1, {}},
        {"a last line cut in the digest", Line("a") + Line("b").substr(0, 50), false, 2, {"a"}},
        {"a lone CR at the end: a blank line", Line("a") + "\r", true, 0, {"a"}},
        {"the third of five bad", Line("a") + Line("b") + "x\n" + Line("d") + Line("e"), false, 3, {"a", "b"}},
        {"a line far too long", Line("a") + Line(std::string(100000, 'x')), false, 2, {"a"}},
    };
    for (const auto& c : cases) {
        // Pieces of 1 split every CR LF and byte order mark, and 64 is shorter than a full line.
        for (std::size_t piece : {0, 1, 2, 7, 64, 1000}) {
            const Parsed p = Parse(c.listing, piece);
            EXPECT_EQ(p.ok, c.ok) << c.what << ", pieces of " << piece;
            EXPECT_EQ(p.badLine, c.badLine) << c.what << ", pieces of " << piece;
            EXPECT_EQ(p.names, c.names) << c.what << ", pieces of " << piece;
        }
    }
}

TEST(ListingParserTest, StopsAtTheFirstBadLineForGood) {
    Names sink;
    ListingParser parser(sink);
    const std::string bad = "bad\n";
    EXPECT_FALSE(parser.Feed(bad.data(), bad.size()));
    const std::string good = Line("a");
    // A well-formed line after the bad one must still fail, and the reported line stays 1.
    EXPECT_FALSE(parser.Feed(good.data(), good.size()));
    EXPECT_FALSE(parser.Finish());
    EXPECT_EQ(parser.BadLine(), 1u);
    EXPECT_TRUE(sink.names.empty());
}

TEST(ListingParserTest, SinkOutOfRoomStopsTheReading) {
    Names sink;
    sink.room = 2;
    ListingParser parser(sink);
    const std::string listing = Line("a") + Line("b") + Line("c") + Line("d");
    // The third record is refused. Refused() with a bad line of 0 tells this apart from a
    // malformed listing.
    EXPECT_FALSE(parser.Feed(listing.data(), listing.size()));
    EXPECT_TRUE(parser.Refused());
    EXPECT_EQ(parser.BadLine(), 0u);
    EXPECT_EQ(sink.names, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
