#include "check/ListingCheck.h"

#include <charconv>
#include <cstring>

#include "collections/FileRecord.h"
#include "platform/EntryErrors.h"
#include "platform/NameOrder.h"

namespace {

const FileRecord& Found(const PtrArray& found, int i) { return *static_cast<const FileRecord*>(found.GetAt(i)); }

const char* VerdictText(Verdict verdict) {
    switch (verdict) {
    case Verdict::Ok: return "OK";
    case Verdict::Failed: return "FAILED";
    case Verdict::Unreadable: return "FAILED open or read";
    case Verdict::Missing: return "MISSING";
    case Verdict::New: return "NEW";
    }
    return "";
}

// Copies the text without its NUL and returns the new end, so that calls can be chained; the
// caller's buffer must have the room.
char* Put(char* out, const char* text) {
    const std::size_t length = std::strlen(text);
    std::memcpy(out, text, length);
    return out + length;
}

char* PutCount(char* out, long long count, const char* what) {
    // Twenty characters hold any long long: the longest, -9223372036854775808, has a sign and 19
    // digits.
    out = std::to_chars(out, out + 20, count).ptr;
    *out++ = ' ';
    return Put(out, what);
}

// What a file emptied since is compared by: the digest of no bytes (the facts sheet's first vector).
const char kDigestOfNothing[] = "9C1185A5C5E9FC54612808977EE8F548B2258D31";

}  // namespace

std::size_t FormatVerdictLine(Verdict verdict, const char* name, char* line) {
    char buffer[kPrintableNameSize];
    char* out = Put(line, PrintableName(name, buffer));
    out = Put(out, ": ");
    out = Put(out, VerdictText(verdict));
    *out++ = '\n';
    return static_cast<std::size_t>(out - line);
}

std::size_t FormatSummaryLine(const CheckCounts& counts, char* line) {
    char* out = Put(line, "vorcheck: ");
    out = PutCount(out, counts.failed, "FAILED, ");
    out = PutCount(out, counts.missing, "MISSING, ");
    out = PutCount(out, counts.fresh, "NEW, ");
    out = PutCount(out, counts.ok, "OK\n");
    return static_cast<std::size_t>(out - line);
}

ListingOrder ListingOrderCheck::Next(const char* name) {
    const bool first = position++ == 0;
    const int order = first ? -1 : paths ? ComparePaths(last, name) : CompareNames(last, name);
    std::strcpy(last, name);
    if (order < 0) return ListingOrder::Sorted;
    return order == 0 ? ListingOrder::Repeated : ListingOrder::OutOfOrder;
}

ListingMerge::ListingMerge(const PtrArray& found, const LeftOutEntries& leftOut, const char* passedOver,
                           NameLookup& lookup, VerdictSink& sink, bool paths)
    : found(found), leftOut(leftOut), passedOver(passedOver), lookup(lookup), sink(sink), paths(paths) {}

bool ListingMerge::Before(const char* a, const char* b) const {
    return (paths ? ComparePaths(a, b) : CompareNames(a, b)) < 0 && !IsSameEntryName(a, b);
}

// The count is raised before the sink is asked, so a verdict whose output fails is still counted.
bool ListingMerge::Tell(Verdict verdict, const char* name, DWORD error) {
    switch (verdict) {
    case Verdict::Ok: ++counts.ok; break;
    case Verdict::Failed:
    case Verdict::Unreadable: ++counts.failed; break;
    case Verdict::Missing: ++counts.missing; break;
    case Verdict::New: ++counts.fresh; break;
    }
    return sink.Take(verdict, name, error);
}

// Moves both cursors up to the first entry that does not order before name, or to the end when
// name is null. An entry that is the same name in another case also stops them, which leaves it
// for Take to pair.
bool ListingMerge::NewUpTo(const char* name) {
    while (nextFound < found.Count() && (name == nullptr || Before(Found(found, nextFound).name, name))) {
        const char* fresh = Found(found, nextFound++).name;
        if (passedOver != nullptr && IsSameEntryName(fresh, passedOver)) continue;
        if (!Tell(Verdict::New, fresh)) return false;
    }
    // These were left out and are not listed, so they are dropped without a verdict or a count.
    while (nextLeftOut < leftOut.Count() && (name == nullptr || Before(leftOut.At(nextLeftOut).name, name))) {
        ++nextLeftOut;
    }
    return true;
}

bool ListingMerge::Take(const ListingRecord& listed) {
    order = orderCheck.Next(listed.name);
    if (order != ListingOrder::Sorted) return false;
    if (!NewUpTo(listed.name)) return false;
    // Case twins in one folder (a case-sensitive one under Wine) are one name to Windows: the one
    // spelt as listed is the listed file, the other new.
    if (nextFound + 1 < found.Count() && std::strcmp(Found(found, nextFound).name, listed.name) != 0 &&
        std::strcmp(Found(found, nextFound + 1).name, listed.name) == 0) {
        const char* twin = Found(found, nextFound++).name;
        if (!(passedOver != nullptr && IsSameEntryName(twin, passedOver)) && !Tell(Verdict::New, twin)) return false;
    }
    const bool isFound = nextFound < found.Count() && IsSameEntryName(Found(found, nextFound).name, listed.name);
    const bool isLeftOut =
        !isFound && nextLeftOut < leftOut.Count() && IsSameEntryName(leftOut.At(nextLeftOut).name, listed.name);
    if (passedOver != nullptr && IsSameEntryName(listed.name, passedOver)) {
        nextFound += isFound ? 1 : 0;
        nextLeftOut += isLeftOut ? 1 : 0;
        return true;
    }
    if (isFound) {
        const FileRecord& now = Found(found, nextFound++);
        const bool same = listed.size == now.size && std::strcmp(listed.digestText, now.digestText) == 0;
        return Tell(same ? Verdict::Ok : Verdict::Failed, listed.name);
    }
    if (isLeftOut) {
        const LeftOutEntry& entry = leftOut.At(nextLeftOut++);
        if (entry.directory) return Tell(Verdict::Unreadable, listed.name, kIsDirectoryError);
        // Emptied: no bytes to map, but a size and a digest to compare all the same.
        if (entry.size == 0 && IsEmptyFileError(entry.error)) {
            const bool same = listed.size == 0 && std::strcmp(listed.digestText, kDigestOfNothing) == 0;
            return Tell(same ? Verdict::Ok : Verdict::Failed, listed.name);
        }
        return Tell(Verdict::Unreadable, listed.name, entry.reported ? 0 : entry.error);
    }
    // In a tree's directory that could not be searched: there, as far as anyone can tell, and
    // not readable now.
    DWORD unreadError = 0;
    if (leftOut.UnreadAbove(listed.name, unreadError)) return Tell(Verdict::Unreadable, listed.name, unreadError);
    // Not among what the pattern matched: there (a pattern narrower than the listing leaves it
    // unchecked), or gone.
    if (lookup.Present(listed.name)) {
        ++counts.unchecked;
        return true;
    }
    return Tell(Verdict::Missing, listed.name);
}

// With no name as a bound, each found name still ahead of the cursor is told as new, except the
// passed-over one.
bool ListingMerge::Finish() { return NewUpTo(nullptr); }
