// The listing's bytes, read as often as the check needs them: once to find whether every line is
// a listing line in order before any file is read, and once more for the merge. A file (standard
// input from one included) is read again from where it began; a pipe or a terminal, which cannot
// be, is held in memory as it comes, the one case where the check keeps the listing's text. A named
// file is closed between the readings and opened again by its name.
#pragma once

#include <cstddef>
#include <cstdio>

#include "listing/ListingParser.h"

class ListingSource {
public:
    ListingSource() = default;
    ~ListingSource();
    ListingSource(const ListingSource&) = delete;
    ListingSource& operator=(const ListingSource&) = delete;

    // Opens name, "-" for standard input. False after reporting why it cannot be read.
    bool Open(const char* name);
    // Feeds the whole listing to parser and ends it (Finish), the first time from the stream, then
    // again from its start. False after reporting a read that failed; a line the parser refuses
    // is the caller's to report (parser.BadLine()).
    bool FeedAll(ListingParser& parser);
    // Closes a listing read from a named file until it is fed again, which opens it anew.
    void Pause();

    // Read from standard input ("-").
    bool StandardInput() const { return standardInput; }
    // A file on disk, read again from where it began (not held in memory).
    bool IsFile() const { return fed && !held; }
    // The listing's file's size in bytes, as the last feed found it: where it began plus what
    // was read.
    long long Size() const { return start + static_cast<long long>(bytesRead); }

private:
    bool Rewind();
    bool Hold(const char* bytes, std::size_t size);

    const char* name = nullptr;
    std::FILE* file = nullptr;
    bool standardInput = false;
    bool fed = false;
    long start = 0;     // where the listing begins in a file that can be read again
    bool held = false;  // read again from text
    char* text = nullptr;
    std::size_t textSize = 0;
    std::size_t textCapacity = 0;
    std::size_t bytesRead = 0;
};
