#include "check/ListingSource.h"

#include <cerrno>
#include <cstring>

#include "check/CheckReport.h"
#include "collections/Heap.h"
#include "fileaccess/ReportLastError.h"
#include "platform/StandardInput.h"

namespace {

// The bytes read at a time.
char piece[64 * 1024];

}  // namespace

ListingSource::~ListingSource() {
    if (file != nullptr && !standardInput) std::fclose(file);
    HeapRelease(text);
}

bool ListingSource::Open(const char* listing) {
    // Only the pointer is kept, and Rewind opens by it, so the string must outlive this object.
    name = listing;
    standardInput = std::strcmp(listing, "-") == 0;
    if (standardInput) ReadStandardInputAsBytes();
    file = standardInput ? stdin : std::fopen(listing, "rb");
    if (file == nullptr) {
        // Both runtimes set errno for a failed fopen.
        ReportAbout(listing, std::strerror(errno));
        return false;
    }
    start = std::ftell(file);
    // Seeking to the current position moves nothing and just tests whether the stream can seek;
    // ftell gives -1 where there is no position.
    held = (standardInput && !StandardInputIsFile()) || start < 0 || std::fseek(file, start, SEEK_SET) != 0;
    std::clearerr(file);
    return true;
}

bool ListingSource::FeedAll(ListingParser& parser) {
    if (fed && held) {
        if (parser.Feed(text, textSize)) parser.Finish();
        return true;
    }
    if (fed && !Rewind()) return false;
    const bool holding = held && !fed;
    fed = true;
    bytesRead = 0;
    bool parsing = true;
    std::size_t got;
    while ((got = std::fread(piece, 1, sizeof piece, file)) > 0) {
        if (holding && !Hold(piece, got)) return false;
        bytesRead += got;
        parsing = parser.Feed(piece, got);
        // Once a line is refused the rest is of no use.
        if (!parsing) break;
    }
    if (std::ferror(file) != 0) {
        ReportAbout(name, std::strerror(errno));
        return false;
    }
    if (parsing) parser.Finish();
    return true;
}

void ListingSource::Pause() {
    if (standardInput || file == nullptr) return;
    std::fclose(file);
    // Null makes Rewind reopen the file and keeps the destructor from closing it twice.
    file = nullptr;
}

bool ListingSource::Rewind() {
    if (file == nullptr) file = std::fopen(name, "rb");
    if (file != nullptr && std::fseek(file, start, SEEK_SET) == 0) return true;
    ReportAbout(name, std::strerror(errno));
    return false;
}

bool ListingSource::Hold(const char* bytes, std::size_t size) {
    if (textSize + size > textCapacity) {
        std::size_t capacity = textCapacity == 0 ? sizeof piece : textCapacity;
        while (capacity < textSize + size) capacity *= 2;
        auto* grown = static_cast<char*>(HeapReallocate(text, static_cast<std::ptrdiff_t>(capacity)));
        if (grown == nullptr) {
            ReportNoMemory();
            return false;
        }
        text = grown;
        textCapacity = capacity;
    }
    std::memcpy(text + textSize, bytes, size);
    textSize += size;
    return true;
}
