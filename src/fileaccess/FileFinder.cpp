#include "fileaccess/FileFinder.h"

#include <cstring>

#include "fileaccess/ReportLastError.h"
#include "platform/PathSeparator.h"
#include "platform/ResourceShortage.h"

namespace {

// Fills the name field before each search call; any byte but the terminator does.
constexpr char kUnwritten = '#';

}  // namespace

// handle starts at 0, so Init's Close has nothing to end.
FileFinder::FileFinder() : handle(nullptr) { Init(); }

FileFinder::~FileFinder() { Close(); }

void FileFinder::Init() {
    Close();
    std::memset(&entry, 0, sizeof entry);
    std::memset(pattern, 0, sizeof pattern);
    handle = nullptr;
    first = true;
    shortOfResources = false;
    firstError = 0;
    directoryLength = 0;
    path[0] = '\0';
}

void FileFinder::SetPattern(const char* text) {
    Init();
    // An empty pattern matches nothing, which is what a pattern too long for the field must do.
    if (text != nullptr && std::strlen(text) < sizeof pattern) std::strcpy(pattern, text);
    directoryLength = DirectoryPartLength(pattern);
}

bool FileFinder::Next() {
    while (Advance()) {
        if (std::memchr(entry.data.cFileName, '\0', sizeof entry.data.cFileName) != nullptr) return true;
        // The name did not fit the entry and came back cut short, without its terminator: it can
        // be neither listed nor opened. Wine does this when a name's UTF-8 form is longer than
        // MAX_PATH - 1 bytes. Reported, so that no file goes missing without a word.
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        ReportLastError();
    }
    return false;
}

bool FileFinder::Advance() {
    // No byte of a name is left unwritten but for a name that does not fit: then no terminator
    // is found among these.
    std::memset(entry.data.cFileName, kUnwritten, sizeof entry.data.cFileName);
    bool found = false;
    if (first) {
        first = false;
        handle = FindFirstSearchEntry(pattern, &entry);
        found = handle != INVALID_HANDLE_VALUE;
        if (!found) firstError = GetLastError();
    } else if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
        found = FindNextSearchEntry(handle, &entry) != FALSE;
    } else {
        return false;
    }
    if (!found) {
        // The walk ends short of what the directory holds: reported once, when it is first seen.
        const bool shortage = IsResourceShortage(GetLastError());
        if (shortage && !shortOfResources) ReportLastError();
        shortOfResources = shortage;
    }
    return found;
}

bool FileFinder::DeferOpens() {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && DeferSearchOpens(handle) != FALSE;
}

void FileFinder::Close() {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) FindClose(handle);
    handle = nullptr;
}

void FileFinder::Restart() {
    Close();
    std::memset(&entry, 0, sizeof entry);
    first = true;
    shortOfResources = false;
    firstError = 0;
}

void FileFinder::PathOf(const char* name, char* out) const {
    std::memcpy(out, pattern, directoryLength);
    const std::size_t length = std::strlen(name);
    const std::size_t room = 2 * MAX_PATH - 1 - directoryLength;
    const std::size_t kept = length < room ? length : room;
    std::memcpy(out + directoryLength, name, kept);
    out[directoryLength + kept] = '\0';
}

const char* FileFinder::Path() {
    if (directoryLength == 0) return entry.data.cFileName;
    PathOf(entry.data.cFileName, path);
    return path;
}
