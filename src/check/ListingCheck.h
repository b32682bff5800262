// The comparison of a saved listing with what the walk finds now, by name, in the listing's order:
// both sides come sorted the same way, so one merge pass pairs them, no search.
#pragma once

#include <cstddef>

#include "collections/PtrArray.h"
#include "listing/PrintableName.h"

enum class Verdict {
    Ok,       // listed and found, same size and digest
    Failed,   // listed and found, size or digest differ
    Missing,  // listed, not found
    New,      // found, not listed
};

// Receives one verdict per name, in order.
class VerdictSink {
public:
    virtual ~VerdictSink() = default;
    // name as held (escapes undone). False stops the comparison (the output failed).
    virtual bool Take(Verdict verdict, const char* name) = 0;
};

struct CheckCounts {
    long long ok = 0;
    long long failed = 0;
    long long missing = 0;
    long long fresh = 0;  // the NEW ones

    bool AllOk() const { return failed == 0 && missing == 0 && fresh == 0; }
};

// Why a listing cannot be checked although every line reads.
enum class ListingOrder {
    Sorted,
    Repeated,    // a name stands twice
    OutOfOrder,  // a name orders before the one above it
};

// Whether the names of listed (ListingRecord items) follow the listing's order strictly; when not,
// position receives the position of the first that does not.
ListingOrder CheckListingOrder(const PtrArray& listed, int& position);

// Merges listed (ListingRecord items, in strict name order) with found (FileRecord items, in name
// order, as the file list holds them), telling sink each verdict and counting them in counts.
// False when sink stopped it.
bool CompareListing(const PtrArray& listed, const PtrArray& found, VerdictSink& sink, CheckCounts& counts);

// "NAME: OK" and the like with a line feed, the name escaped as the listing writes it.
constexpr std::size_t kVerdictLineSize = kPrintableNameSize + sizeof ": MISSING\n";
// Writes the line into line (kVerdictLineSize chars), no NUL; returns its length.
std::size_t FormatVerdictLine(Verdict verdict, const char* name, char* line);

// "vorcheck: 1 FAILED, 1 MISSING, 2 NEW, 97 OK" with a line feed.
constexpr std::size_t kSummaryLineSize = 128;
// Writes the line into line (kSummaryLineSize chars), no NUL; returns its length.
std::size_t FormatSummaryLine(const CheckCounts& counts, char* line);
