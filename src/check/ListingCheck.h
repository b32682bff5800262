// The comparison of a saved listing with what the walk finds now, by name, in the listing's order:
// the listing is read line by line against the walk's records, both sorted the same way, so one
// merge pass pairs them and nothing of the listing is kept but the line at hand.
#pragma once

#include <cstddef>

#include "check/LeftOutEntries.h"
#include "collections/PtrArray.h"
#include "listing/ListingParser.h"
#include "listing/PrintableName.h"
#include "platform/win32.h"

enum class Verdict {
    Ok,          // listed and found, same size and digest
    Failed,      // listed and found, size or digest differ (an emptied file among them)
    Unreadable,  // listed and there, but it cannot be read now: "FAILED open or read"
    Missing,     // listed, not there
    New,         // found, not listed
};

// Receives one verdict per name, in name order.
class VerdictSink {
public:
    virtual ~VerdictSink() = default;
    // name as held (escapes undone); error, for Unreadable, the system's code for why (0 when it
    // was reported as the walk met it). False stops the comparison (the output failed).
    virtual bool Take(Verdict verdict, const char* name, DWORD error) = 0;
};

struct CheckCounts {
    long long ok = 0;
    long long failed = 0;  // the unreadable ones included
    long long missing = 0;
    long long fresh = 0;   // the NEW ones
    long long unchecked = 0;  // listed, there, and not matched by the pattern

    // Listed names there were, and the pattern matched none of them: a check of nothing.
    bool NothingChecked() const { return unchecked > 0 && ok == 0 && failed == 0 && missing == 0; }

    bool AllOk() const { return failed == 0 && missing == 0 && fresh == 0; }
};

// Why a listing cannot be checked although every line reads.
enum class ListingOrder {
    Sorted,
    Repeated,    // a name stands twice
    OutOfOrder,  // a name orders before the one above it
};

// The listing's names, one after another: whether each follows the one before strictly in name
// order (platform/NameOrder.h). Only the last name is kept.
class ListingOrderCheck {
public:
    // With paths, the names are a tree's paths, in their order (platform/NameOrder.h).
    explicit ListingOrderCheck(bool paths = false) : paths(paths) {}
    ListingOrder Next(const char* name);
    // The number (from 1) of the record last given to Next.
    unsigned long long Position() const { return position; }

private:
    bool paths;
    char last[MAX_PATH] = {};
    unsigned long long position = 0;
};

// A listed name the walk neither filed nor left out: whether it is there at all, in the pattern's
// directory (then the pattern did not match it), or not (then it is missing).
class NameLookup {
public:
    virtual ~NameLookup() = default;
    virtual bool Present(const char* name) = 0;
};

// The merge, fed the listing's records in order (a ListingSink) against found (FileRecord items
// in name order, as the file list holds them) and the entries the walk left out. The name
// passedOver (the listing itself, when it lies in the checked directory; null for none) is
// neither a line nor a count. With paths, the names are a tree's paths, in their order.
class ListingMerge : public ListingSink {
public:
    ListingMerge(const PtrArray& found, const LeftOutEntries& leftOut, const char* passedOver, NameLookup& lookup,
                 VerdictSink& sink, bool paths = false);

    // False when the sink stopped it, or the record is out of order (Order() says how).
    bool Take(const ListingRecord& listed) override;
    // The found names after the last listed one, all NEW. False when the sink stopped it.
    bool Finish();

    const CheckCounts& Counts() const { return counts; }
    ListingOrder Order() const { return order; }

private:
    bool NewUpTo(const char* name);
    // a orders before b, and they are not one entry's names (on Windows README and Readme are one).
    bool Before(const char* a, const char* b) const;
    bool Tell(Verdict verdict, const char* name, DWORD error = 0);

    const PtrArray& found;
    const LeftOutEntries& leftOut;
    const char* passedOver;
    NameLookup& lookup;
    VerdictSink& sink;
    bool paths;
    int nextFound = 0;
    int nextLeftOut = 0;
    ListingOrderCheck orderCheck{paths};
    ListingOrder order = ListingOrder::Sorted;
    CheckCounts counts;
};

// "NAME: OK" and the like with a line feed, the name escaped as the listing writes it.
constexpr std::size_t kVerdictLineSize = kPrintableNameSize + sizeof ": FAILED open or read\n";
// Writes the line into line (kVerdictLineSize chars), no NUL; returns its length.
std::size_t FormatVerdictLine(Verdict verdict, const char* name, char* line);

// "vorcheck: 1 FAILED, 1 MISSING, 2 NEW, 97 OK" with a line feed.
constexpr std::size_t kSummaryLineSize = 128;
// Writes the line into line (kSummaryLineSize chars), no NUL; returns its length.
std::size_t FormatSummaryLine(const CheckCounts& counts, char* line);
