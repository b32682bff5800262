// Splits a listing, given in pieces of any size, into lines and reads each (LF or CR LF ends),
// counting lines so that the first one that is not a listing line can be named. A UTF-8 byte order
// mark before the first line (a listing saved by a Windows editor) and blank lines at the end are
// passed over; a blank line that a listing line follows is not a listing line.
#pragma once

#include <cstddef>

#include "listing/ListingLine.h"

// Where the records go, one call per line, in the listing's order.
class ListingSink {
public:
    virtual ~ListingSink() = default;
    // False when the record cannot be kept (no memory): the reading stops.
    virtual bool Take(const ListingRecord& record) = 0;
};

class ListingParser {
public:
    explicit ListingParser(ListingSink& sink);

    ListingParser(const ListingParser&) = delete;
    ListingParser& operator=(const ListingParser&) = delete;

    // The next size bytes of the listing. False once a line is not a listing line or the sink
    // refused a record; every later call then returns false at once.
    bool Feed(const char* data, std::size_t size);
    // The listing's end: a last line without a line end is read like any other. False as Feed.
    bool Finish();

    // The number (from 1) of the line that is not a listing line; 0 when there is none.
    unsigned long long BadLine() const { return badLine; }
    // The sink refused a record.
    bool Refused() const { return refused; }

private:
    bool TakeLine(const char* text, std::size_t length);

    ListingSink& sink;
    ListingRecord record;
    // A line begun in one piece and ended in a later one; a longer line is no listing line.
    char pending[kListingLineSize + 1];
    std::size_t pendingLength;
    bool pendingTooLong;
    unsigned long long lineNumber;
    // The first of the blank lines read since the last listing line; 0 when there are none.
    unsigned long long blankLine;
    unsigned long long badLine;
    bool refused;
};
