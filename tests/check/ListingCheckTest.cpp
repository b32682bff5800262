// The check itself: a listing's records merged with the walk's, verdicts in the listing's order,
// the counts, and listings that cannot be checked.
#include "check/ListingCheck.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "collections/FileList.h"
#include "collections/FileRecord.h"
#include "collections/Heap.h"
#include "listing/ListingLine.h"
#include "support/Vectors.h"

namespace {

const char kB[] = "5D0689EF49D2FAE572B881B123A85FFA21595F36";

struct File {
    std::string name;
    FileSize size;
    const char* digest;
};

// The listing's records, in the order given.
class Listed {
public:
    explicit Listed(const std::vector<File>& files) {
        for (const auto& f : files) {
            auto* r = static_cast<ListingRecord*>(HeapAllocate(sizeof(ListingRecord)));
            *r = ListingRecord{};
            r->size = f.size;
            std::strcpy(r->digestText, f.digest);
            std::strcpy(r->name, f.name.c_str());
            records.Add(r);
        }
    }
    PtrArray records{16, 16, true};
};

// The walk's records, filed in the file list as the walk files them.
class Found {
public:
    explicit Found(const std::vector<File>& files) {
        for (const auto& f : files) {
            auto* r = static_cast<FileRecord*>(HeapAllocate(sizeof(FileRecord)));
            *r = FileRecord{};
            r->size = f.size;
            std::strcpy(r->digestText, f.digest);
            std::strcpy(r->name, f.name.c_str());
            EXPECT_GE(list.Add(r), 0) << f.name;
        }
    }
    FileList list{16, 16, true, true};
};

class Lines : public VerdictSink {
public:
    bool Take(Verdict verdict, const char* name) override {
        if (room-- == 0) return false;
        char line[kVerdictLineSize];
        text += std::string(line, FormatVerdictLine(verdict, name, line));
        return true;
    }
    std::string text;
    int room = 1 << 30;
};

struct CheckCase {
    const char* what;
    std::vector<File> listed;
    std::vector<File> found;
    const char* lines;
    CheckCounts counts;  // ok, failed, missing, new
};

TEST(ListingCheckTest, VerdictsInTheListingsOrder) {
    const CheckCase cases[] = {
        {"nothing either side", {}, {}, "", {0, 0, 0, 0}},
        {"all the same", {{"a", 3, kDigestOfAbc}, {"B.txt", 14, kB}}, {{"B.txt", 14, kB}, {"a", 3, kDigestOfAbc}},
         "a: OK\nB.txt: OK\n", {2, 0, 0, 0}},
        {"the digest differs, the size kept", {{"a", 3, kDigestOfAbc}}, {{"a", 3, kB}}, "a: FAILED\n", {0, 1, 0, 0}},
        {"the size differs, the digest kept", {{"a", 3, kDigestOfAbc}}, {{"a", 4, kDigestOfAbc}}, "a: FAILED\n", {0, 1, 0, 0}},
        {"gone", {{"a", 3, kDigestOfAbc}, {"b", 3, kDigestOfAbc}}, {{"b", 3, kDigestOfAbc}}, "a: MISSING\nb: OK\n", {1, 0, 1, 0}},
        {"added", {{"b", 3, kDigestOfAbc}}, {{"a", 3, kDigestOfAbc}, {"b", 3, kDigestOfAbc}, {"c", 3, kDigestOfAbc}},
         "a: NEW\nb: OK\nc: NEW\n", {1, 0, 0, 2}},
        {"an empty listing: all new", {}, {{"x", 1, kDigestOfAbc}, {"Y", 1, kDigestOfAbc}}, "x: NEW\nY: NEW\n", {0, 0, 0, 2}},
        {"nothing found: all missing", {{"x", 1, kDigestOfAbc}, {"Y", 1, kDigestOfAbc}}, {}, "x: MISSING\nY: MISSING\n", {0, 0, 2, 0}},
        {"case folded first, bytes on a tie", {{"_u", 1, kDigestOfAbc}, {"README", 1, kDigestOfAbc}, {"readme", 1, kDigestOfAbc}},
         {{"readme", 1, kDigestOfAbc}, {"ReadMe", 1, kDigestOfAbc}, {"_u", 1, kDigestOfAbc}},
         "_u: OK\nREADME: MISSING\nReadMe: NEW\nreadme: OK\n", {2, 0, 1, 1}},
        {"names written as vorsum writes them", {{"t\tb", 1, kDigestOfAbc}, {"w\\x", 1, kDigestOfAbc}}, {{"t\tb", 2, kDigestOfAbc}, {"w\\x", 1, kDigestOfAbc}},
         "t\\x09b: FAILED\nw\\\\x: OK\n", {1, 1, 0, 0}},
        {"every verdict interleaved",
         {{"a", 1, kDigestOfAbc}, {"c", 1, kDigestOfAbc}, {"e", 1, kDigestOfAbc}, {"g", 1, kDigestOfAbc}},
         {{"b", 1, kDigestOfAbc}, {"c", 1, kB}, {"d", 1, kDigestOfAbc}, {"g", 1, kDigestOfAbc}, {"h", 1, kDigestOfAbc}},
         "a: MISSING\nb: NEW\nc: FAILED\nd: NEW\ne: MISSING\ng: OK\nh: NEW\n", {1, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        Listed listed(c.listed);
        Found found(c.found);
        Lines sink;
        CheckCounts counts;
        EXPECT_TRUE(CompareListing(listed.records, found.list, sink, counts)) << c.what;
        EXPECT_EQ(sink.text, c.lines) << c.what;
        EXPECT_EQ(counts.ok, c.counts.ok) << c.what;
        EXPECT_EQ(counts.failed, c.counts.failed) << c.what;
        EXPECT_EQ(counts.missing, c.counts.missing) << c.what;
        EXPECT_EQ(counts.fresh, c.counts.fresh) << c.what;
        EXPECT_EQ(counts.AllOk(), c.counts.failed + c.counts.missing + c.counts.fresh == 0) << c.what;
    }
}

TEST(ListingCheckTest, AFailedOutputStopsTheMerge) {
    Listed listed({{"a", 1, kDigestOfAbc}, {"b", 1, kDigestOfAbc}, {"c", 1, kDigestOfAbc}});
    Found found({{"a", 1, kDigestOfAbc}, {"b", 1, kDigestOfAbc}, {"c", 1, kDigestOfAbc}});
    Lines sink;
    sink.room = 1;
    CheckCounts counts;
    EXPECT_FALSE(CompareListing(listed.records, found.list, sink, counts));
    EXPECT_EQ(sink.text, "a: OK\n");
}

struct OrderCase {
    const char* what;
    std::vector<std::string> names;
    ListingOrder order;
    int position;
};

TEST(ListingCheckTest, RepeatedOrUnsortedNamesAreFound) {
    const OrderCase cases[] = {
        {"none", {}, ListingOrder::Sorted, -1},
        {"one", {"a"}, ListingOrder::Sorted, -1},
        {"sorted, case folded", {"_", "a", "B", "c"}, ListingOrder::Sorted, -1},
        {"equal but for case, upper first", {"README", "readme"}, ListingOrder::Sorted, -1},
        {"a name twice", {"a", "b", "b", "c"}, ListingOrder::Repeated, 2},
        {"the same name apart: out of order first", {"a", "b", "a"}, ListingOrder::OutOfOrder, 2},
        {"byte order instead of folded", {"B", "a"}, ListingOrder::OutOfOrder, 1},
        {"lower case before upper", {"readme", "README"}, ListingOrder::OutOfOrder, 1},
        {"reversed", {"c", "b", "a"}, ListingOrder::OutOfOrder, 1},
    };
    for (const auto& c : cases) {
        std::vector<File> files;
        for (const auto& n : c.names) files.push_back({n, 1, kDigestOfAbc});
        Listed listed(files);
        int position = -1;
        EXPECT_EQ(CheckListingOrder(listed.records, position), c.order) << c.what;
        EXPECT_EQ(position, c.position) << c.what;
    }
}

TEST(ListingCheckTest, SummaryLine) {
    char line[kSummaryLineSize];
    CheckCounts counts;
    counts.ok = 97;
    counts.failed = 1;
    counts.missing = 1;
    counts.fresh = 2;
    EXPECT_EQ(std::string(line, FormatSummaryLine(counts, line)), "vorcheck: 1 FAILED, 1 MISSING, 2 NEW, 97 OK\n");
    counts = CheckCounts{};
    counts.ok = 9'223'372'036'854'775'807;
    counts.failed = counts.missing = counts.fresh = counts.ok;
    const std::string big(line, FormatSummaryLine(counts, line));
    EXPECT_EQ(big, "vorcheck: 9223372036854775807 FAILED, 9223372036854775807 MISSING, "
                   "9223372036854775807 NEW, 9223372036854775807 OK\n");
}

}  // namespace
