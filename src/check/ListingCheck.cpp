#include "check/ListingCheck.h"

#include <charconv>
#include <cstring>

#include "collections/FileRecord.h"
#include "listing/ListingLine.h"
#include "platform/NameOrder.h"

namespace {

const ListingRecord& Listed(const PtrArray& listed, int i) {
    return *static_cast<const ListingRecord*>(listed.GetAt(i));
}

const FileRecord& Found(const PtrArray& found, int i) {
    return *static_cast<const FileRecord*>(found.GetAt(i));
}

const char* VerdictText(Verdict verdict) {
    switch (verdict) {
    case Verdict::Ok: return "OK";
    case Verdict::Failed: return "FAILED";
    case Verdict::Missing: return "MISSING";
    case Verdict::New: return "NEW";
    }
    return "";
}

char* Put(char* out, const char* text) {
    const std::size_t length = std::strlen(text);
    std::memcpy(out, text, length);
    return out + length;
}

char* PutCount(char* out, long long count, const char* what) {
    out = std::to_chars(out, out + 20, count).ptr;
    *out++ = ' ';
    return Put(out, what);
}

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

ListingOrder CheckListingOrder(const PtrArray& listed, int& position) {
    for (int i = 1; i < listed.Count(); ++i) {
        const int order = CompareNames(Listed(listed, i - 1).name, Listed(listed, i).name);
        if (order < 0) continue;
        position = i;
        return order == 0 ? ListingOrder::Repeated : ListingOrder::OutOfOrder;
    }
    return ListingOrder::Sorted;
}

bool CompareListing(const PtrArray& listed, const PtrArray& found, VerdictSink& sink, CheckCounts& counts) {
    int i = 0;
    int j = 0;
    while (i < listed.Count() || j < found.Count()) {
        const int order = i == listed.Count()  ? 1
                          : j == found.Count() ? -1
                                               : CompareNames(Listed(listed, i).name, Found(found, j).name);
        Verdict verdict;
        const char* name;
        if (order < 0) {
            verdict = Verdict::Missing;
            name = Listed(listed, i++).name;
            ++counts.missing;
        } else if (order > 0) {
            verdict = Verdict::New;
            name = Found(found, j++).name;
            ++counts.fresh;
        } else {
            const ListingRecord& was = Listed(listed, i++);
            const FileRecord& now = Found(found, j++);
            const bool same = was.size == now.size && std::strcmp(was.digestText, now.digestText) == 0;
            verdict = same ? Verdict::Ok : Verdict::Failed;
            name = was.name;
            ++(same ? counts.ok : counts.failed);
        }
        if (!sink.Take(verdict, name)) return false;
    }
    return true;
}
