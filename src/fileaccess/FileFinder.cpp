#include "fileaccess/FileFinder.h"

#include <cstring>
#include <new>

#include "fileaccess/ReportLastError.h"
#include "platform/EntryErrors.h"
#include "platform/FaultSeam.h"
#include "platform/PathSeparator.h"
#include "platform/ResourceShortage.h"
#include "platform/Wildcard.h"

namespace {

// Fills the name field before each search call; any byte but the terminator does.
constexpr char kUnwritten = '#';

// Length of the "**" and separator that end pattern's directory part (a tree's pattern), 0 when
// its last directory is anything else.
std::size_t TreeMarkLength(const char* pattern, std::size_t directoryLength) {
    if (directoryLength < 3) return 0;
    const char* mark = pattern + directoryLength - 3;
    if (mark[0] != '*' || mark[1] != '*' || !IsPathSeparator(mark[2]) || mark[2] == ':') return 0;
    return directoryLength == 3 || IsPathSeparator(mark[-1]) ? 3 : 0;
}

bool IsDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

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
    tree = false;
    deferring = false;
    wildcard[0] = '\0';
    current = nullptr;
    entryDirectory = nullptr;
    live = nullptr;
    goDown = false;
    goDownPlace = 0;
    goDownName[0] = '\0';
    openSearches = 0;
    directoriesWalked = 0;
    unread = false;
    unreadError = 0;
}

int FileFinder::TreeTopLength(const char* pattern) {
    const std::size_t directory = DirectoryPartLength(pattern);
    const std::size_t mark = TreeMarkLength(pattern, directory);
    return mark == 0 ? -1 : static_cast<int>(directory - mark);
}

bool FileFinder::TopRefused(char* name, DWORD& error) const {
    if (!tree || firstError == 0 || IsDirectoryPassedOver(firstError) || IsResourceShortage(firstError)) return false;
    const std::size_t shown = ShownDirectoryLength(pattern, directoryLength);
    if (shown == 0) {
        std::strcpy(name, ".");
    } else {
        std::memcpy(name, pattern, shown);
        name[shown] = '\0';
    }
    error = firstError;
    return true;
}

void FileFinder::SetPattern(const char* text) {
    Init();
    // An empty pattern matches nothing, which is what a pattern too long for the field must do.
    if (text != nullptr && std::strlen(text) < sizeof pattern) std::strcpy(pattern, text);
    directoryLength = DirectoryPartLength(pattern);
    const std::size_t mark = TreeMarkLength(pattern, directoryLength);
    if (mark == 0) return;
    // The tree's top is searched by "DIR/WILDCARD": the mark is taken out of the pattern.
    tree = true;
    std::strcpy(wildcard, pattern + directoryLength);
    directoryLength -= mark;
    std::memmove(pattern + directoryLength, pattern + directoryLength + mark,
                 std::strlen(pattern + directoryLength + mark) + 1);
}

bool FileFinder::Next() {
    if (tree) return NextInTree();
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
    if (tree) {
        if (current == nullptr || DeferSearchOpens(current->search) == FALSE) return false;
        // Every directory gone into from now on yields names alone from its first entry.
        deferring = true;
        return true;
    }
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && DeferSearchOpens(handle) != FALSE;
}

void FileFinder::Close() {
    // The top's search is the tree's first directory's, closed with it.
    if (tree) {
        FreeTree();
        handle = nullptr;
        return;
    }
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) FindClose(handle);
    handle = nullptr;
}

void FileFinder::Restart() {
    Close();
    std::memset(&entry, 0, sizeof entry);
    first = true;
    shortOfResources = false;
    firstError = 0;
    deferring = false;
    goDown = false;
    directoriesWalked = 0;
    unread = false;
}

void FileFinder::PathOf(const char* name, char* out) const { PathOf(nullptr, name, out); }

void FileFinder::PathOf(const SearchDirectory* directory, const char* name, char* out) const {
    std::memcpy(out, pattern, directoryLength);
    std::size_t at = directoryLength;
    // The tree's own names fit MAX_PATH below the top: with the top's, 2 * MAX_PATH.
    if (directory != nullptr) {
        std::memcpy(out + at, directory->path, directory->length);
        at += directory->length;
    }
    const std::size_t length = std::strlen(name);
    const std::size_t room = 2 * MAX_PATH - 1 - at;
    const std::size_t kept = length < room ? length : room;
    std::memcpy(out + at, name, kept);
    out[at + kept] = '\0';
}

bool FileFinder::NameBelowTop(const SearchDirectory* directory, const char* name, char* out) {
    const std::size_t above = directory != nullptr ? directory->length : 0;
    const std::size_t length = std::strlen(name);
    if (above + length >= static_cast<std::size_t>(MAX_PATH)) return false;
    if (above > 0) std::memcpy(out, directory->path, above);
    std::memcpy(out + above, name, length + 1);
    return true;
}

SearchDirectory* FileFinder::HoldDirectory() {
    if (entryDirectory != nullptr) ++entryDirectory->held;
    return entryDirectory;
}

void FileFinder::Release(SearchDirectory* directory) {
    if (directory == nullptr) return;
    --directory->held;
    CloseIfDone(directory);
}

SearchDirectory* FileFinder::MakeDirectory(SearchDirectory* parent, const char* name) {
    auto* made = FaultInjected(FaultPoint::Allocation) ? nullptr : new (std::nothrow) SearchDirectory;
    if (made == nullptr) return nullptr;
    made->parent = parent;
    if (parent != nullptr) {
        // The caller has made sure that it fits.
        std::memcpy(made->path, parent->path, parent->length);
        const std::size_t length = std::strlen(name);
        std::memcpy(made->path + parent->length, name, length);
        made->length = parent->length + length + 1;
        made->path[made->length - 1] = '/';
        made->path[made->length] = '\0';
    }
    made->nextLive = live;
    if (live != nullptr) live->previousLive = made;
    live = made;
    return made;
}

void FileFinder::Free(SearchDirectory* directory) {
    if (directory->search != INVALID_HANDLE_VALUE) {
        FindClose(directory->search);
        --openSearches;
    }
    if (directory->previousLive != nullptr) directory->previousLive->nextLive = directory->nextLive;
    else live = directory->nextLive;
    if (directory->nextLive != nullptr) directory->nextLive->previousLive = directory->previousLive;
    if (entryDirectory == directory) entryDirectory = nullptr;
    delete directory;
}

void FileFinder::CloseIfDone(SearchDirectory* directory) {
    if (directory->passed && directory->held <= 0) Free(directory);
}

void FileFinder::FreeTree() {
    while (live != nullptr) Free(live);
    current = nullptr;
    entryDirectory = nullptr;
    goDown = false;
}

void FileFinder::MarkUnread(DWORD error, bool directory) {
    unread = true;
    unreadError = error;
    unreadDirectory = directory;
    entryDirectory = current;
}

bool FileFinder::RetryUnread() {
    if (!unread || !unreadDirectory || !IsResourceShortage(unreadError)) return false;
    // goDownPlace and goDownName still name it.
    unread = false;
    goDown = true;
    return true;
}

bool FileFinder::GoDown(DWORD place, const char* name) {
    // Its path below the top, with the separator after it, must fit a listing's name.
    if (current->length + std::strlen(name) + 1 >= static_cast<std::size_t>(MAX_PATH)) {
        std::strcpy(entry.data.cFileName, name);
        MarkUnread(kNameTooLongError, true);
        return false;
    }
    SearchDirectory* below = MakeDirectory(current, name);
    if (below == nullptr) {
        std::strcpy(entry.data.cFileName, name);
        MarkUnread(ERROR_NOT_ENOUGH_MEMORY, true);
        return false;
    }
    // "DIR/" and the path below, then the files' wildcard: Windows searches it by path.
    char searched[3 * MAX_PATH];
    PathOf(below, "", searched);
    const std::size_t at = std::strlen(searched);
    std::strcpy(searched + at, wildcard);
    char named[MAX_PATH];
    std::strcpy(named, name);
    std::memset(entry.data.cFileName, kUnwritten, sizeof entry.data.cFileName);
    const HANDLE search = FindFirstTreeEntry(current->search, place, searched, deferring ? TRUE : FALSE, &entry);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        below->passed = true;
        Free(below);
        if (IsDirectoryPassedOver(error)) return false;
        std::strcpy(entry.data.cFileName, named);
        MarkUnread(error, true);
        return false;
    }
    below->search = search;
    ++openSearches;
    searched[at] = '\0';
    below->identified = GetTreeDirectoryId(search, searched, &below->volume, &below->index) != FALSE;
    if (below->identified) {
        for (const SearchDirectory* above = current; above != nullptr; above = above->parent) {
            if (above->identified && above->volume == below->volume && above->index == below->index) {
                // Met again below itself: walked once, where it was met first.
                below->passed = true;
                Free(below);
                return false;
            }
        }
    }
    current = below;
    ++directoriesWalked;
    return true;
}

void FileFinder::GoUp() {
    SearchDirectory* done = current;
    current = done->parent;
    done->passed = true;
    CloseIfDone(done);
}

bool FileFinder::NextInTree() {
    unread = false;
    for (;;) {
        bool found = false;
        if (first) {
            first = false;
            SearchDirectory* top = MakeDirectory(nullptr, "");
            if (top == nullptr) {
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                ReportLastError();
                shortOfResources = true;
                firstError = ERROR_NOT_ENOUGH_MEMORY;
                return false;
            }
            std::memset(entry.data.cFileName, kUnwritten, sizeof entry.data.cFileName);
            top->search = FindFirstTreeEntry(nullptr, 0, pattern, FALSE, &entry);
            if (top->search == INVALID_HANDLE_VALUE) {
                firstError = GetLastError();
                const bool shortage = IsResourceShortage(firstError);
                if (shortage) ReportLastError();
                shortOfResources = shortage;
                top->passed = true;
                Free(top);
                return false;
            }
            ++openSearches;
            char searched[2 * MAX_PATH];
            PathOf(top, "", searched);
            top->identified = GetTreeDirectoryId(top->search, searched, &top->volume, &top->index) != FALSE;
            // The top's search is the finder's, as for one directory.
            handle = top->search;
            current = top;
            directoriesWalked = 1;
            found = true;
        } else if (goDown) {
            goDown = false;
            found = GoDown(goDownPlace, goDownName);
            if (unread) return true;
        } else if (current == nullptr) {
            return false;
        } else {
            std::memset(entry.data.cFileName, kUnwritten, sizeof entry.data.cFileName);
            found = FindNextSearchEntry(current->search, &entry) != FALSE;
            if (!found) {
                const DWORD error = GetLastError();
                if (IsResourceShortage(error)) {
                    if (!shortOfResources) ReportLastError();
                    shortOfResources = true;
                }
                GoUp();
                continue;
            }
        }
        if (!found) continue;
        const char* name = entry.data.cFileName;
        if (std::memchr(name, '\0', sizeof entry.data.cFileName) == nullptr) {
            // Cut short by the system: neither listed nor gone into, but said.
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            ReportLastError();
            continue;
        }
        if (IsDotOrDotDot(name)) continue;
        const bool directory = (entry.data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool matches = WildcardMatch(wildcard, name);
        if (directory) {
            // Gone into at the next call, once the walk has done with this entry.
            if ((entry.data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
                goDown = true;
                goDownPlace = entry.place;
                std::strcpy(goDownName, name);
            }
            if (!matches) continue;
        } else if (!matches) {
            continue;
        }
        entryDirectory = current;
        if (current->length + std::strlen(name) >= static_cast<std::size_t>(MAX_PATH)) {
            // Its path below the top would not fit a listing's name: said, never cut.
            if (directory) continue;
            MarkUnread(kNameTooLongError, false);
        }
        return true;
    }
}

const char* FileFinder::Path() {
    if (directoryLength == 0) return entry.data.cFileName;
    PathOf(entry.data.cFileName, path);
    return path;
}
