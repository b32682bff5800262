#include "platform/posix/DirectoryWalk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/FaultSeam.h"
#include "platform/PathSeparator.h"
#include "platform/posix/FileTimes.h"
#include "platform/posix/OpenBatch.h"
#include "platform/posix/ReadAhead.h"
#include "platform/posix/UringBatch.h"
#include "platform/Wildcard.h"

bool DirectoryWalk::IsWalk(HANDLE handle) { return IsHandleOf(handle, HandleKind::Search); }

namespace {

// Serials handed out so far: a search's is never another's, closed or not.
std::atomic<std::uint64_t> serials{0};

// Entry type of a file of mode mode, as readdir gives it.
unsigned char TypeOfMode(mode_t mode) { return static_cast<unsigned char>(IFTODT(mode)); }

}  // namespace

DirectoryWalk* DirectoryWalk::Make(const char* namePattern, bool tree, int& error) {
    auto* walk = new (std::nothrow) DirectoryWalk;
    if (walk == nullptr) {
        error = ENOMEM;
        return nullptr;
    }
    walk->kind = HandleKind::Search;
    walk->directory = nullptr;
    std::strcpy(walk->namePattern, namePattern);
    walk->tree = tree;
    walk->serial = serials.fetch_add(1, std::memory_order_relaxed) + 1;
    walk->names = NameTable{};
    walk->next = 0;
    walk->readAhead = nullptr;
    walk->windowStart = walk->windowEnd = 0;
    walk->windowFilled = false;
    walk->deferred = false;
    walk->lastHeld = false;
    walk->lastPlace = 0;
    walk->lastType = DT_UNKNOWN;
    walk->lastName[0] = '\0';
    return walk;
}

DirectoryWalk* DirectoryWalk::Open(const char* pattern, SearchEntry* first, int& error) {
    return OpenByPath(pattern, false, false, first, error);
}

DirectoryWalk* DirectoryWalk::OpenByPath(const char* pattern, bool tree, bool unopened, SearchEntry* first,
                                         int& error) {
    const std::size_t directoryLength = DirectoryPartLength(pattern);
    if (pattern[directoryLength] == '\0' || std::strlen(pattern) >= static_cast<std::size_t>(MAX_PATH)) {
        error = ENOENT;
        return nullptr;
    }
    DirectoryWalk* walk = Make(pattern + directoryLength, tree, error);
    if (walk == nullptr) return nullptr;
    // The directory part names the directory with its separator ("sub/", "/"): opendir takes it so.
    char directoryPart[MAX_PATH];
    std::memcpy(directoryPart, pattern, directoryLength);
    directoryPart[directoryLength] = '\0';
    DIR* opened = opendir(directoryLength == 0 ? "." : directoryPart);
    if (opened == nullptr) {
        error = errno;
        delete walk;
        return nullptr;
    }
    return walk->Start(opened, unopened, first, error) ? walk : nullptr;
}

DirectoryWalk* DirectoryWalk::OpenTree(DirectoryWalk* parent, DWORD place, const char* pattern, bool unopened,
                                       SearchEntry* first, int& error) {
    if (parent == nullptr) return OpenByPath(pattern, true, unopened, first, error);
    if (!parent->tree) {
        error = EBADF;
        return nullptr;
    }
    // Only the wildcard: the directory is parent's entry, whatever its path has become.
    const char* namePattern = pattern + DirectoryPartLength(pattern);
    if (namePattern[0] == '\0' || std::strlen(namePattern) >= static_cast<std::size_t>(MAX_PATH)) {
        error = ENOENT;
        return nullptr;
    }
    char name[MAX_PATH];
    error = parent->NameOfPlace(place, name);
    if (error != 0) return nullptr;
    DirectoryWalk* walk = Make(namePattern, true, error);
    if (walk == nullptr) return nullptr;
    // O_NOFOLLOW: a link in the directory's place is not gone down (ELOOP, or ENOTDIR with
    // O_DIRECTORY on some systems); O_NONBLOCK: a FIFO put there meanwhile cannot hold the open.
    const int fd = openat(parent->Directory(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    DIR* opened = fd < 0 ? nullptr : fdopendir(fd);
    if (opened == nullptr) {
        error = errno;
        if (fd >= 0) close(fd);
        delete walk;
        return nullptr;
    }
    return walk->Start(opened, unopened, first, error) ? walk : nullptr;
}

bool DirectoryWalk::Start(DIR* opened, bool unopened, SearchEntry* first, int& error) {
    directory = opened;
    sorted = ReadSorted();
    // Unopened from the first entry: no read-ahead on this thread at all. Without a read-ahead
    // (no ring), each file is described and opened by itself.
    if (unopened) deferred = sorted && names.Count() <= 0xFFFFFFFFu;
    else if (sorted) readAhead = ReadAhead::Make();
    if (!Next(first, error)) {
        Close();
        return false;
    }
    return true;
}

int DirectoryWalk::NameOfPlace(DWORD place, char (&name)[MAX_PATH]) const {
    if (sorted) {
        if (place >= names.Count()) return ENOENT;
        std::strcpy(name, names.NameAt(place));
        return 0;
    }
    std::lock_guard<std::mutex> guard(lock);
    if (!lastHeld || place != lastPlace) return ENOMEM;
    std::strcpy(name, lastName);
    return 0;
}

bool DirectoryWalk::Keeps(const dirent* item, unsigned char& type) const {
    const char* name = item->d_name;
    type = item->d_type;
    if (std::strlen(name) >= static_cast<std::size_t>(MAX_PATH)) return false;
    if (!tree) return WildcardMatch(namePattern, name);
    if (FaultInjected(FaultPoint::EntryTypes)) type = DT_UNKNOWN;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) return false;
    if (WildcardMatch(namePattern, name)) return true;
    // A name that does not match is kept only for a directory, a real one: a link is not gone down.
    if (type == DT_UNKNOWN) type = TypeHere(name);
    return type == DT_DIR;
}

unsigned char DirectoryWalk::TypeHere(const char* name) const {
    struct stat status;
    if (fstatat(Directory(), name, &status, AT_SYMLINK_NOFOLLOW) != 0) return DT_UNKNOWN;
    return TypeOfMode(status.st_mode);
}

const dirent* DirectoryWalk::ReadMatching(unsigned char& type, int& error) {
    for (;;) {
        errno = 0;
        const dirent* item = readdir(directory);
        if (item == nullptr) {
            error = errno != 0 ? errno : ENOENT;
            return nullptr;
        }
        if (Keeps(item, type)) return item;
    }
}

bool DirectoryWalk::ReadSorted() {
    // A failing read ends the walk as its end does: what was read is still yielded.
    int ended = 0;
    unsigned char type = DT_UNKNOWN;
    while (const dirent* item = ReadMatching(type, ended)) {
        if (!names.Append(item->d_name, type)) {
            names.Free();
            rewinddir(directory);
            return false;
        }
    }
    names.Sort();
    return true;
}

void DirectoryWalk::Describe(const char* name, const struct stat& status, WIN32_FIND_DATAA* findData) {
    std::memset(findData, 0, sizeof *findData);
    findData->dwFileAttributes = S_ISDIR(status.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    findData->ftCreationTime = FileTimeOf(status.st_ctim);
    findData->ftLastAccessTime = FileTimeOf(status.st_atim);
    findData->ftLastWriteTime = FileTimeOf(status.st_mtim);
    const auto size = static_cast<std::uint64_t>(status.st_size);
    findData->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    findData->nFileSizeLow = static_cast<DWORD>(size);
    std::strncpy(findData->cFileName, name, MAX_PATH - 1);
}

void DirectoryWalk::StopReadAhead() {
    if (readAhead == nullptr) return;
    readAhead->Stop();
    readAhead->LetGo();
    readAhead = nullptr;
}

bool DirectoryWalk::Defer() {
    // A place must fit a DWORD.
    if (!sorted || names.Count() > 0xFFFFFFFFu) return false;
    std::lock_guard<std::mutex> guard(lock);
    deferred = true;
    // Its own read-ahead would only hold descriptors now: the openers have rings of their own.
    StopReadAhead();
    return true;
}

bool DirectoryWalk::OpenFromWindow(std::size_t i, WalkedEntry& entry, bool& opened) {
    if (readAhead == nullptr || !windowFilled || !readAhead->Running() || i < windowStart || i >= windowEnd) {
        return false;
    }
    opened = readAhead->Entry(static_cast<int>(i - windowStart), Directory(), names.NameAt(i), names.TypeAt(i), entry);
    return true;
}

bool DirectoryWalk::OpenAt(DWORD place, OpenBatch* batch, WalkedEntry& entry, WIN32_FIND_DATAA* findData,
                           int& error) {
    const std::size_t i = place;
    bool opened = false;
    if (!sorted) {
        std::lock_guard<std::mutex> guard(lock);
        // The names are not held: only the entry yielded last can still be named.
        if (!lastHeld || place != lastPlace) {
            error = ENOMEM;
            return false;
        }
        opened = OpenEntryAt(Directory(), lastName, lastType, entry);
        if (!opened) error = errno;
        else Describe(lastName, entry.status, findData);
        return opened;
    }
    if (i >= names.Count()) {
        error = ENOENT;
        return false;
    }
    if (batch != nullptr) {
        opened = batch->Entry(serial, Directory(), names, i, entry);
    } else {
        std::unique_lock<std::mutex> guard(lock);
        if (!OpenFromWindow(i, entry, opened)) {
            guard.unlock();
            opened = OpenEntryAt(Directory(), names.NameAt(i), names.TypeAt(i), entry);
        }
    }
    if (!opened) {
        error = errno;
        return false;
    }
    Describe(names.NameAt(i), entry.status, findData);
    return true;
}

int DirectoryWalk::DescribeSorted(std::size_t i, struct stat& status) {
    std::lock_guard<std::mutex> guard(lock);
    const bool batching = readAhead != nullptr && readAhead->Running();
    if (batching && i >= windowEnd) {
        UringBatch::Name batch[UringBatch::kSize];
        int count = 0;
        for (std::size_t n = i; n < names.Count() && count < UringBatch::kSize; ++n, ++count) {
            batch[count] = UringBatch::Name{names.NameAt(n), names.TypeAt(n)};
        }
        windowStart = i;
        windowEnd = i + static_cast<std::size_t>(count);
        windowFilled = readAhead->Fill(Directory(), batch, count);
    }
    // A file the read-ahead opened is described from its descriptor, which stays in the
    // read-ahead for OpenAt; the rest are looked at without an open.
    if (windowFilled && readAhead != nullptr && readAhead->Running() && i >= windowStart && i < windowEnd &&
        readAhead->OpenedStatus(static_cast<int>(i - windowStart), status)) {
        return 0;
    }
    return StatEntryAt(Directory(), names.NameAt(i), status);
}

bool DirectoryWalk::Next(SearchEntry* entry, int& error) {
    std::memset(entry, 0, sizeof *entry);
    if (deferred) {
        if (next >= names.Count()) {
            error = ENOENT;
            return false;
        }
        const std::size_t i = next++;
        std::strcpy(entry->data.cFileName, names.NameAt(i));
        entry->place = static_cast<DWORD>(i);
        entry->unopened = TRUE;
        if (tree) {
            // The walk goes down by this flag alone: a type the directory did not give is looked
            // up now, before the place is handed out, and kept for the opens.
            if (names.TypeAt(i) == DT_UNKNOWN) names.SetTypeAt(i, TypeHere(names.NameAt(i)));
            if (names.TypeAt(i) == DT_DIR) entry->data.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
        }
        return true;
    }
    struct stat status;
    if (sorted) {
        while (next < names.Count()) {
            const std::size_t i = next++;
            if (DescribeSorted(i, status) == 0) {
                Describe(names.NameAt(i), status, &entry->data);
                entry->place = static_cast<DWORD>(i);
                return true;
            }
        }
        error = ENOENT;
        return false;
    }
    unsigned char type = DT_UNKNOWN;
    while (const dirent* item = ReadMatching(type, error)) {
        if (StatEntryAt(Directory(), item->d_name, status) != 0) continue;
        Describe(item->d_name, status, &entry->data);
        std::lock_guard<std::mutex> guard(lock);
        entry->place = static_cast<DWORD>(next++);
        lastHeld = true;
        lastPlace = entry->place;
        lastType = type;
        std::strcpy(lastName, item->d_name);
        return true;
    }
    std::lock_guard<std::mutex> guard(lock);
    lastHeld = false;
    return false;
}

int DirectoryWalk::Close() {
    {
        std::lock_guard<std::mutex> guard(lock);
        StopReadAhead();
    }
    const int error = closedir(directory) == 0 ? 0 : errno;
    names.Free();
    kind = HandleKind{};
    delete this;
    return error;
}
