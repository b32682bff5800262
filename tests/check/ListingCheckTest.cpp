// The check itself: a listing's records merged with the walk's and with what it left out, verdicts
// in name order, the counts, and listings that cannot be checked.
#include "check/ListingCheck.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "collections/FileList.h"
#include "collections/FileRecord.h"
#include "collections/Heap.h"
#include "listing/ListingLine.h"
#include "platform/EntryErrors.h"
#include "platform/NameOrder.h"
#include "support/Vectors.h"

namespace {

// The digest of "message digest", 14 bytes long, as in DigestTest's vectors. Most cases need it
// just to differ from kDigestOfAbc.
const char kB[] = "5D0689EF49D2FAE572B881B123A85FFA21595F36";

// One file as either side sees it: Listed and Found turn the same struct into a listing's record
// or a walk's, so a case differs between the sides only where its table says so.
struct File {
    std::string name;
    FileSize size;
    const char* digest;
};

// The listing's records, in the order given.
std::vector<ListingRecord> Listed(const std::vector<File>& files) {
    std::vector<ListingRecord> records;
    for (const auto& f : files) {
        // Value-initialised, so that fields the tests do not set are zero. The strcpy calls below
        // check no length: names and digests in the cases must fit the record's arrays.
        ListingRecord r{};
        r.size = f.size;
        std::strcpy(r.digestText, f.digest);
        std::strcpy(r.name, f.name.c_str());
        records.push_back(r);
    }
    return records;
}

// The walk's records, filed in the file list as the walk files them.
class Found {
public:
    explicit Found(const std::vector<File>& files) {
        for (const auto& f : files) {
            // HeapAllocate gives raw memory, so the whole record is assigned before its fields are
            // set. The list keeps the pointer's record from Add on, and a negative result from Add
            // fails the test.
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

// An entry the walk matched and left out, as the search describes it.
struct Left {
    std::string name;
    DWORD attributes;
    FileSize size;
    DWORD error;
};

// Hands the entries over in the order given, which need not be name order: one case passes f, e,
// d, z and still expects its verdicts as d, e, f, z.
void LeaveOut(LeftOutEntries& entries, const std::vector<Left>& left) {
    for (const auto& l : left) {
        WIN32_FIND_DATAA entry{};
        entry.dwFileAttributes = l.attributes;
        // Only the low half of the size is set, which is enough for the few bytes the cases use.
        entry.nFileSizeLow = static_cast<DWORD>(l.size);
        std::strcpy(entry.cFileName, l.name.c_str());
        EXPECT_TRUE(entries.LeftOut(entry, l.error)) << l.name;
    }
}

// The names there in the directory, matched by the pattern or not.
class PresentNames : public NameLookup {
public:
    explicit PresentNames(std::vector<std::string> names) : names(std::move(names)) {}
    // Decides between a listed file that is gone and one the pattern merely did not match: a name
    // found here gets no verdict and no count, where it would otherwise be MISSING. The comparison
    // is by exact bytes, whatever the system says of case.
    bool Present(const char* name) override {
        for (const auto& n : names)
            if (n == name) return true;
        return false;
    }
    std::vector<std::string> names;
};

// Stands in for the output: it keeps the lines as they would be printed, and the error codes
// beside them because the printed line does not show those.
class Lines : public VerdictSink {
public:
    bool Take(Verdict verdict, const char* name, DWORD error) override {
        // With room at 1 the first line is taken and the second refused. The refusal leaves room
        // at -1, so a merge that carried on regardless would have its next line accepted and show
        // up in text.
        if (room-- == 0) return false;
        char line[kVerdictLineSize];
        // FormatVerdictLine fills the buffer and returns the length, which the string takes
        // instead of looking for a NUL.
        text += std::string(line, FormatVerdictLine(verdict, name, line));
        if (verdict == Verdict::Unreadable) errors.push_back(error);
        return true;
    }
    std::string text;
    std::vector<DWORD> errors;
    int room = 1 << 30;
};

// Merges listed with found and left out, as vorcheck does; false when the merge stopped.
bool Merge(const std::vector<ListingRecord>& listed, const Found& found, const LeftOutEntries& left,
           const std::vector<std::string>& present, Lines& sink, CheckCounts& counts,
           const char* passedOver = nullptr, bool paths = false) {
    PresentNames lookup(present);
    ListingMerge merge(found.list, left, passedOver, lookup, sink, paths);
    bool going = true;
    for (const auto& r : listed) going = going && merge.Take(r);
    going = going && merge.Finish();
    counts = merge.Counts();
    return going;
}

// Whether this build's entry names ignore case (Windows).
bool NamesIgnoreCase() { return IsSameEntryName("README", "readme"); }

// One row of the verdict table. The last two members have defaults, so rows about plain files
// leave them out.
struct CheckCase {
    const char* what;
    std::vector<File> listed;
    std::vector<File> found;
    const char* lines;
    CheckCounts counts;  // ok, failed, missing, new
    std::vector<Left> left{};
    std::vector<std::string> present{};  // there, but not matched
};

const DWORD kFile = FILE_ATTRIBUTE_NORMAL;
const DWORD kDirectory = FILE_ATTRIBUTE_DIRECTORY;
// What mapping an empty file fails with, on this build.
const DWORD kEmptyFile = IsEmptyFileError(EINVAL) ? EINVAL : 1006;  // ERROR_FILE_INVALID
// The digest of no bytes (published vector).
const char kEmpty[] = "9C1185A5C5E9FC54612808977EE8F548B2258D31";

// Covers each verdict alone and interleaved, then entries that were left out. For those the error
// decides, not the size: e and z are now empty, which is known content, so e (listed with 4 bytes)
// is FAILED and z (listed with 0 bytes and the digest of none) is OK. The FIFO also has size 0,
// but ENODEV makes it unreadable.
TEST(ListingCheckTest, VerdictsInNameOrder) {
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
        {"names written as vorsum writes them", {{"t\tb", 1, kDigestOfAbc}, {"w\\x", 1, kDigestOfAbc}}, {{"t\tb", 2, kDigestOfAbc}, {"w\\x", 1, kDigestOfAbc}},
         "t\\x09b: FAILED\nw\\\\x: OK\n", {1, 1, 0, 0}},
        {"every verdict interleaved",
         {{"a", 1, kDigestOfAbc}, {"c", 1, kDigestOfAbc}, {"e", 1, kDigestOfAbc}, {"g", 1, kDigestOfAbc}},
         {{"b", 1, kDigestOfAbc}, {"c", 1, kB}, {"d", 1, kDigestOfAbc}, {"g", 1, kDigestOfAbc}, {"h", 1, kDigestOfAbc}},
         "a: MISSING\nb: NEW\nc: FAILED\nd: NEW\ne: MISSING\ng: OK\nh: NEW\n", {1, 1, 2, 3}},
        {"there but not matched: not checked", {{"a", 1, kDigestOfAbc}, {"b", 1, kDigestOfAbc}, {"c", 1, kDigestOfAbc}},
         {{"b", 1, kDigestOfAbc}}, "b: OK\n", {1, 0, 0, 0}, {}, {"a", "c"}},
        {"left out: a directory now, unreadable, emptied",
         {{"d", 1, kDigestOfAbc}, {"e", 4, kB}, {"f", 1, kDigestOfAbc}, {"z", 0, kEmpty}},
         {}, "d: FAILED open or read\ne: FAILED\nf: FAILED open or read\nz: OK\n", {1, 3, 0, 0},
         {{"f", kFile, 1, EACCES}, {"e", kFile, 0, kEmptyFile}, {"d", kDirectory, 0, 0}, {"z", kFile, 0, kEmptyFile}}},
        {"a FIFO now: no bytes, and no file", {{"p", 1, kDigestOfAbc}}, {}, "p: FAILED open or read\n", {0, 1, 0, 0},
         {{"p", kFile, 0, ENODEV}}},
        {"left out and not listed: nothing to say", {{"b", 1, kDigestOfAbc}}, {{"b", 1, kDigestOfAbc}}, "b: OK\n",
         {1, 0, 0, 0}, {{"a", kFile, 0, kEmptyFile}, {"c", kDirectory, 0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The list, the left-out entries, the sink and the counts are new for each case, so no
        // case sees what an earlier one put there.
        Found found(c.found);
        LeftOutEntries left;
        LeaveOut(left, c.left);
        Lines sink;
        CheckCounts counts;
        EXPECT_TRUE(Merge(Listed(c.listed), found, left, c.present, sink, counts));
        EXPECT_EQ(sink.text, c.lines);
        EXPECT_EQ(counts.ok, c.counts.ok);
        EXPECT_EQ(counts.failed, c.counts.failed);
        EXPECT_EQ(counts.missing, c.counts.missing);
        EXPECT_EQ(counts.fresh, c.counts.fresh);
        // A NEW file alone is enough to make AllOk false. Names that were not checked do not count
        // against it, and with nothing on either side it is true.
        EXPECT_EQ(counts.AllOk(), c.counts.failed + c.counts.missing + c.counts.fresh == 0);
    }
}

TEST(ListingCheckTest, AnUnreadableFileCarriesItsReason) {
    Found found({});
    LeftOutEntries left;
    // The directory is left out with error 0, as nothing failed; the merge is expected to give
    // kIsDirectoryError in its place, while the file's EACCES is passed on unchanged.
    LeaveOut(left, {{"d", kDirectory, 0, 0}, {"f", kFile, 1, EACCES}});
    Lines sink;
    CheckCounts counts;
    EXPECT_TRUE(Merge(Listed({{"d", 1, kDigestOfAbc}, {"f", 1, kDigestOfAbc}}), found, left, {}, sink, counts));
    EXPECT_EQ(sink.errors, (std::vector<DWORD>{kIsDirectoryError, EACCES}));
}

// A tree's paths: the merge pairs them in the component order both sides are filed in; a file
// moved is missing where it was and new where it is; the files of a directory that cannot be
// searched are unreadable with its reason, never missing, and the rest of the tree checked.
TEST(ListingCheckTest, ATreesPathsMergeComponentByComponent) {
    const std::vector<File> listed = {{"a/b", 1, kDigestOfAbc},      {"a/locked/x", 1, kDigestOfAbc},
                                      {"a/locked/y/z", 1, kDigestOfAbc}, {"a-b", 1, kDigestOfAbc},
                                      {"a.b/moved", 1, kDigestOfAbc},  {"gone/f", 1, kDigestOfAbc},
                                      {"top", 3, kDigestOfAbc}};
    Found found({{"top", 3, kB}, {"a.b/new", 1, kDigestOfAbc}, {"a-b", 1, kDigestOfAbc},
                 {"a/b", 1, kDigestOfAbc}, {"z/moved", 1, kDigestOfAbc}, {"a/c/d", 1, kDigestOfAbc}});
    LeftOutEntries left;
    EXPECT_TRUE(left.Unread("a/locked", EACCES));
    Lines sink;
    CheckCounts counts;
    EXPECT_TRUE(Merge(Listed(listed), found, left, {}, sink, counts, nullptr, true));
    EXPECT_EQ(sink.text,
              "a/b: OK\na/c/d: NEW\na/locked/x: FAILED open or read\na/locked/y/z: FAILED open or read\n"
              "a-b: OK\na.b/moved: MISSING\na.b/new: NEW\ngone/f: MISSING\ntop: FAILED\nz/moved: NEW\n");
    EXPECT_EQ(sink.errors, (std::vector<DWORD>{EACCES, EACCES}));
    EXPECT_EQ(counts.ok, 2);
    EXPECT_EQ(counts.failed, 3);
    EXPECT_EQ(counts.missing, 2);
    EXPECT_EQ(counts.fresh, 3);
}

// Checks how names pair up when several differ only in case. An exact spelling is matched first,
// and a found file is used for one listed name at most. The leading "_u" also shows that folding
// is to lower case: '_' sorts before 'a' but after 'Z'.
TEST(ListingCheckTest, NamesEqualButForCaseAreOneFileWhereTheSystemSaysSo) {
    Found found({{"readme", 1, kDigestOfAbc}, {"ReadMe", 1, kDigestOfAbc}, {"_u", 1, kDigestOfAbc}});
    LeftOutEntries left;
    Lines sink;
    CheckCounts counts;
    EXPECT_TRUE(Merge(Listed({{"_u", 1, kDigestOfAbc}, {"README", 1, kDigestOfAbc}, {"readme", 1, kDigestOfAbc}}),
                      found, left, {}, sink, counts));
    // Case folded first, bytes on a tie; on Windows the listing's README is the disk's ReadMe.
    EXPECT_EQ(sink.text, NamesIgnoreCase() ? "_u: OK\nREADME: OK\nreadme: OK\n"
                                           : "_u: OK\nREADME: MISSING\nReadMe: NEW\nreadme: OK\n");
    // Of twins found, the one spelt as listed is the listed file, on either system.
    Found twins({{"README", 1, kDigestOfAbc}, {"readme", 1, kDigestOfAbc}});
    Lines again;
    EXPECT_TRUE(Merge(Listed({{"readme", 1, kDigestOfAbc}}), twins, left, {}, again, counts));
    // Taking the first name that is equal but for case would pair the listed readme with README
    // and report the other twin as NEW.
    EXPECT_EQ(again.text, "README: NEW\nreadme: OK\n");
}

TEST(ListingCheckTest, TheListingItselfIsNeitherALineNorACount) {
    Found found({{"a", 1, kDigestOfAbc}, {"release.lst", 90, kB}});
    LeftOutEntries left;
    Lines sink;
    CheckCounts counts;
    // Without the last argument release.lst would be found but not listed, hence NEW, and AllOk
    // below would be false.
    EXPECT_TRUE(Merge(Listed({{"a", 1, kDigestOfAbc}}), found, left, {}, sink, counts, "release.lst"));
    EXPECT_EQ(sink.text, "a: OK\n");
    EXPECT_TRUE(counts.AllOk());
    // Listed too (a listing that was moved in): still passed over.
    Lines again;
    // The listed size and digest differ from the found ones on purpose: if the two were compared,
    // a FAILED line would appear.
    EXPECT_TRUE(Merge(Listed({{"a", 1, kDigestOfAbc}, {"release.lst", 80, kDigestOfAbc}}), found, left, {}, again,
                      counts, "release.lst"));
    EXPECT_EQ(again.text, "a: OK\n");
}

TEST(ListingCheckTest, AFailedOutputStopsTheMerge) {
    Found found({{"a", 1, kDigestOfAbc}, {"b", 1, kDigestOfAbc}, {"c", 1, kDigestOfAbc}});
    LeftOutEntries left;
    Lines sink;
    // Room for one line: a is accepted, b is refused, and c must not be tried.
    sink.room = 1;
    CheckCounts counts;
    EXPECT_FALSE(Merge(Listed({{"a", 1, kDigestOfAbc}, {"b", 1, kDigestOfAbc}, {"c", 1, kDigestOfAbc}}), found, left,
                       {}, sink, counts));
    EXPECT_EQ(sink.text, "a: OK\n");
}

struct OrderCase {
    const char* what;
    std::vector<std::string> names;
    ListingOrder order;
    unsigned long long position;  // of the first record out of order; 0 for none
};

// Each name is compared with the one before it, so a, b, a is out of order at 3 and not a repeat.
// Repeated means the same bytes: README followed by readme is sorted, even where the system treats
// them as one file. Positions count from 1.
TEST(ListingCheckTest, RepeatedOrUnsortedNamesAreFound) {
    const OrderCase cases[] = {
        {"none", {}, ListingOrder::Sorted, 0},
        {"one", {"a"}, ListingOrder::Sorted, 0},
        {"sorted, case folded", {"_", "a", "B", "c"}, ListingOrder::Sorted, 0},
        {"equal but for case, upper first", {"README", "readme"}, ListingOrder::Sorted, 0},
        {"a name twice", {"a", "b", "b", "c"}, ListingOrder::Repeated, 3},
        {"the same name apart: out of order first", {"a", "b", "a"}, ListingOrder::OutOfOrder, 3},
        {"byte order instead of folded", {"B", "a"}, ListingOrder::OutOfOrder, 2},
        {"lower case before upper", {"readme", "README"}, ListingOrder::OutOfOrder, 2},
        {"reversed", {"c", "b", "a"}, ListingOrder::OutOfOrder, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new check for each case, since it remembers the previous name.
        ListingOrderCheck check;
        ListingOrder order = ListingOrder::Sorted;
        unsigned long long position = 0;
        for (const auto& n : c.names) {
            order = check.Next(n.c_str());
            if (order != ListingOrder::Sorted) {
                // Read at once, while the check still stands at the offending name.
                position = check.Position();
                break;
            }
        }
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(position, c.position);
    }
}

TEST(ListingCheckTest, SummaryLine) {
    char line[kSummaryLineSize];
    CheckCounts counts;
    counts.ok = 97;
    counts.failed = 1;
    counts.missing = 1;
    counts.fresh = 2;
    // The line puts the problems first and OK last, unlike the order in which the counts are set
    // above.
    EXPECT_EQ(std::string(line, FormatSummaryLine(counts, line)), "vorcheck: 1 FAILED, 1 MISSING, 2 NEW, 97 OK\n");
    counts = CheckCounts{};
    // The largest signed 64-bit value, 19 digits long. Using it for all four counts shows that
    // kSummaryLineSize holds a line that wide.
    counts.ok = 9'223'372'036'854'775'807;
    counts.failed = counts.missing = counts.fresh = counts.ok;
    const std::string big(line, FormatSummaryLine(counts, line));
    EXPECT_EQ(big, "vorcheck: 9223372036854775807 FAILED, 9223372036854775807 MISSING, "
                   "9223372036854775807 NEW, 9223372036854775807 OK\n");
}

}  // namespace
