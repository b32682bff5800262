/*
 * Walks the entries of one directory that match a wildcard pattern, and hands an opened file over
 * by its descriptor instead of a second lookup. Open splits the pattern, gathers and sorts the
 * matching names and fetches the first entry through Next. Next takes down the entry offered
 * before, looks at the following one, describes it and puts it on the OfferBoard, where TakeOffer
 * on the same thread can claim it by path. After Defer, Next gives out bare names with their
 * index, and OpenAt opens them by that index. Close comes last, since it frees the walk.
 */
#include "platform/posix/DirectoryWalk.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/PathSeparator.h"
#include "platform/SearchOpen.h"
#include "platform/posix/FileTimes.h"
#include "platform/posix/OpenBatch.h"
#include "platform/posix/ReadAhead.h"
#include "platform/posix/UringBatch.h"
#include "platform/posix/Wildcard.h"

// The searches with an entry on offer, linked through themselves, and the one lock over every
// offer: a search puts its entry up and takes it down, CreateFileA on another thread may look.
class OfferBoard {
public:
    // The walk must have no offer up: linking it a second time would corrupt the list. Next
    // withdraws before it yields.
    static void Put(DirectoryWalk* walk, const char* name, const WalkedEntry& entry);
    // The offer of walk taken down; its entry in entry, false when it had none.
    static bool TakeDown(DirectoryWalk* walk, WalkedEntry& entry);
    static bool Take(const char* path, WalkedEntry& entry);

private:
    // The caller holds the lock, which is not recursive.
    static void Unlink(DirectoryWalk* walk);
    static std::mutex lock;
    static DirectoryWalk* first;
};

std::mutex OfferBoard::lock;
DirectoryWalk* OfferBoard::first = nullptr;

namespace {

// The next component of a directory part from *at on, "." and empty ones passed over; its length,
// 0 at the end.
std::size_t NextComponent(const char*& at, const char* end) {
    for (;;) {
        while (at < end && IsPathSeparator(*at)) ++at;
        const char* start = at;
        while (at < end && !IsPathSeparator(*at)) ++at;
        const std::size_t length = static_cast<std::size_t>(at - start);
        // A lone "." is skipped by going round again, but ".." is returned as a component:
        // "./a//b/" gives "a", then "b", then 0.
        if (length != 1 || *start != '.') {
            at = start;
            return length;
        }
    }
}

// Two directory parts that name the same directory whatever the file system holds: both absolute
// or both relative, with the same components once "." and empty ones are left out.
bool SameDirectoryText(const char* a, std::size_t aLength, const char* b, std::size_t bLength) {
    // Without this test "/sub/" and "sub/" would match, since leading separators are skipped
    // below.
    if ((aLength > 0 && IsPathSeparator(a[0])) != (bLength > 0 && IsPathSeparator(b[0]))) return false;
    const char* aEnd = a + aLength;
    const char* bEnd = b + bLength;
    for (;;) {
        const std::size_t aPart = NextComponent(a, aEnd);
        const std::size_t bPart = NextComponent(b, bEnd);
        if (aPart != bPart || std::memcmp(a, b, aPart) != 0) return false;
        // Both parts ended together with equal components, so "sub/" matches "./sub//", and an
        // empty part matches "./".
        if (aPart == 0) return true;
        a += aPart;
        b += bPart;
    }
}

// The directory part of a path (directoryLength bytes of it) is the searched directory itself.
bool SameDirectoryNow(const char* path, std::size_t directoryLength, int directory) {
    char part[MAX_PATH];
    if (directoryLength >= sizeof part) return false;
    std::memcpy(part, path, directoryLength);
    part[directoryLength] = '\0';
    struct stat named;
    struct stat searched;
    // Flags of 0 follow symbolic links, so a directory reached through a link still matches. An
    // inode number is unique only within its device, hence both are compared.
    return fstatat(AT_FDCWD, directoryLength == 0 ? "." : part, &named, 0) == 0 &&
           fstat(directory, &searched) == 0 && named.st_dev == searched.st_dev &&
           named.st_ino == searched.st_ino;
}

}  // namespace

void OfferBoard::Put(DirectoryWalk* walk, const char* name, const WalkedEntry& entry) {
    std::lock_guard<std::mutex> guard(lock);
    std::strcpy(walk->offerName, name);
    walk->offer = entry;
    // Take matches this thread alone, so two threads walking the same directory do not claim each
    // other's entries.
    walk->offeredTo = std::this_thread::get_id();
    walk->offered = true;
    walk->boardPrevious = nullptr;
    walk->boardNext = first;
    if (first != nullptr) first->boardPrevious = walk;
    first = walk;
}

void OfferBoard::Unlink(DirectoryWalk* walk) {
    if (walk->boardPrevious != nullptr) walk->boardPrevious->boardNext = walk->boardNext;
    else first = walk->boardNext;
    if (walk->boardNext != nullptr) walk->boardNext->boardPrevious = walk->boardPrevious;
    walk->offered = false;
}

bool OfferBoard::TakeDown(DirectoryWalk* walk, WalkedEntry& entry) {
    std::lock_guard<std::mutex> guard(lock);
    // False here means that Take has already handed the descriptor on, so the walk must not
    // release it.
    if (!walk->offered) return false;
    entry = walk->offer;
    Unlink(walk);
    return true;
}

bool OfferBoard::Take(const char* path, WalkedEntry& entry) {
    const std::size_t directoryLength = DirectoryPartLength(path);
    const std::thread::id self = std::this_thread::get_id();
    std::lock_guard<std::mutex> guard(lock);
    for (DirectoryWalk* walk = first; walk != nullptr; walk = walk->boardNext) {
        if (walk->offeredTo != self || std::strcmp(path + directoryLength, walk->offerName) != 0) continue;
        const char* part = walk->directoryPart;
        // The text comparison costs no system call, so it goes first. The file system is asked
        // only when the spellings differ, as with ".." or a link.
        if (!SameDirectoryText(path, directoryLength, part, std::strlen(part)) &&
            !SameDirectoryNow(path, directoryLength, walk->Directory())) {
            continue;
        }
        // Taken over once: the descriptor is the caller's now.
        entry = walk->offer;
        Unlink(walk);
        return true;
    }
    return false;
}

bool DirectoryWalk::TakeOffer(const char* path, WalkedEntry& entry) { return OfferBoard::Take(path, entry); }

bool DirectoryWalk::IsWalk(HANDLE handle) { return IsHandleOf(handle, HandleKind::Search); }

DirectoryWalk* DirectoryWalk::Open(const char* pattern, WIN32_FIND_DATAA* findData) {
    const std::size_t directoryLength = DirectoryPartLength(pattern);
    // A pattern that ends in a separator has no name to match. The length is checked before the
    // copies below, which have no bounds of their own.
    if (pattern[directoryLength] == '\0' || std::strlen(pattern) >= static_cast<std::size_t>(MAX_PATH)) {
        SetLastError(ENOENT);
        return nullptr;
    }
    auto* walk = new (std::nothrow) DirectoryWalk;
    if (walk == nullptr) {
        SetLastError(ENOMEM);
        return nullptr;
    }
    walk->kind = HandleKind::Search;
    std::memcpy(walk->directoryPart, pattern, directoryLength);
    walk->directoryPart[directoryLength] = '\0';
    std::strcpy(walk->namePattern, pattern + directoryLength);
    walk->names = NameTable{};
    walk->next = 0;
    walk->readAhead = nullptr;
    walk->windowStart = walk->windowEnd = 0;
    walk->windowFilled = false;
    walk->offered = false;
    walk->deferred = false;
    // The directory part names the directory with its separator ("sub/", "/"): opendir takes it so.
    walk->directory = opendir(directoryLength == 0 ? "." : walk->directoryPart);
    if (walk->directory == nullptr) {
        SetLastError(static_cast<DWORD>(errno));
        delete walk;
        return nullptr;
    }
    walk->sorted = walk->ReadSorted();
    // Without a read-ahead (no ring), each file is opened by itself.
    if (walk->sorted) walk->readAhead = ReadAhead::Make();
    if (!walk->Next(findData)) {
        // Close can overwrite the last error when closedir fails, so the reason for finding no
        // entry is kept across it.
        const DWORD error = GetLastError();
        walk->Close();
        SetLastError(error);
        return nullptr;
    }
    return walk;
}

const dirent* DirectoryWalk::ReadMatching() {
    for (;;) {
        // readdir returns null both at the end and on failure, and sets errno only on failure.
        // Clearing it first tells the two apart; the end is reported as ENOENT.
        errno = 0;
        const dirent* item = readdir(directory);
        if (item == nullptr) {
            SetLastError(errno != 0 ? static_cast<DWORD>(errno) : ENOENT);
            return nullptr;
        }
        // Longer names are passed over, and the unchecked copies into cFileName later depend on
        // that.
        if (std::strlen(item->d_name) < static_cast<std::size_t>(MAX_PATH) &&
            WildcardMatch(namePattern, item->d_name)) {
            return item;
        }
    }
}

bool DirectoryWalk::ReadSorted() {
    // A failing read ends the walk as its end does: what was read is still yielded.
    while (const dirent* item = ReadMatching()) {
        // One name that cannot be stored discards the whole table. Rewinding lets Next read from
        // the start, so names already gathered are not lost.
        if (!names.Append(item->d_name, item->d_type)) {
            names.Free();
            rewinddir(directory);
            return false;
        }
    }
    names.Sort();
    return true;
}

void DirectoryWalk::Describe(const char* name, const WalkedEntry& walked, WIN32_FIND_DATAA* findData) {
    const struct stat& status = walked.status;
    // The zeroing also ends cFileName, as strncpy below writes at most MAX_PATH - 1 bytes and may
    // add no terminator.
    std::memset(findData, 0, sizeof *findData);
    findData->dwFileAttributes = S_ISDIR(status.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    findData->ftCreationTime = FileTimeOf(status.st_ctim);
    findData->ftLastAccessTime = FileTimeOf(status.st_atim);
    findData->ftLastWriteTime = FileTimeOf(status.st_mtim);
    const auto size = static_cast<std::uint64_t>(status.st_size);
    // A size of 5 GiB, 0x140000000, splits into high 1 and low 0x40000000.
    findData->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    findData->nFileSizeLow = static_cast<DWORD>(size);
    std::strncpy(findData->cFileName, name, MAX_PATH - 1);
}

void DirectoryWalk::Yield(const char* name, const WalkedEntry& walked, WIN32_FIND_DATAA* findData) {
    Describe(name, walked, findData);
    // The offer now owns the descriptor in walked; the caller must not release it.
    OfferBoard::Put(this, name, walked);
}

bool DirectoryWalk::Defer() {
    // A place must fit the entry's DWORD.
    if (!sorted || names.Count() > 0xFFFFFFFFu) return false;
    // An entry yielded earlier stays on offer until the next call of Next. An unsorted walk is
    // refused above because a place is an index into the name table.
    deferred = true;
    // Its own read-ahead would only hold descriptors now: the openers have rings of their own.
    if (readAhead != nullptr) {
        readAhead->Stop();
        readAhead->LetGo();
        readAhead = nullptr;
    }
    return true;
}

bool DirectoryWalk::OpenAt(std::size_t i, OpenBatch* batch, WalkedEntry& entry, WIN32_FIND_DATAA* findData) const {
    // Failure is told through errno here, not through the last error, and findData is then left
    // untouched.
    if (i >= names.Count()) {
        errno = ENOENT;
        return false;
    }
    const bool opened = batch != nullptr ? batch->Entry(Directory(), names, i, entry) : OpenName(i, entry);
    if (opened) Describe(names.NameAt(i), entry, findData);
    return opened;
}

void DirectoryWalk::Withdraw() {
    WalkedEntry left;
    if (OfferBoard::TakeDown(this, left)) ReleaseEntry(left);
}

bool DirectoryWalk::WalkSorted(std::size_t i, WalkedEntry& walked) {
    const char* name = names.NameAt(i);
    const unsigned char type = names.TypeAt(i);
    const bool batching = readAhead != nullptr && readAhead->Running();
    if (batching && i >= windowEnd) {
        UringBatch::Name batch[UringBatch::kSize];
        int count = 0;
        for (std::size_t n = i; n < names.Count() && count < UringBatch::kSize; ++n, ++count) {
            batch[count] = UringBatch::Name{names.NameAt(n), names.TypeAt(n)};
        }
        windowStart = i;
        // The window advances even when Fill fails, so its names are opened singly and Fill is not
        // tried again for each. If kSize were 32, 40 names would make windows 0 to 31 and 32 to
        // 39, and index 35 would be entry 3 of the second.
        windowEnd = i + static_cast<std::size_t>(count);
        windowFilled = readAhead->Fill(Directory(), batch, count);
    }
    if (windowFilled && readAhead->Running() && i >= windowStart && i < windowEnd) {
        return readAhead->Entry(static_cast<int>(i - windowStart), Directory(), name, type, walked);
    }
    return OpenEntryAt(Directory(), name, type, walked);
}

bool DirectoryWalk::Next(WIN32_FIND_DATAA* findData) {
    // The entry yielded before is over, unless CreateFileA took it.
    Withdraw();
    WalkedEntry walked;
    if (deferred) {
        if (next >= names.Count()) {
            SetLastError(ENOENT);
            return false;
        }
        // Nothing is opened or looked up here, so the name may be gone by the time OpenAt is given
        // this index.
        const std::size_t i = next++;
        std::memset(findData, 0, sizeof *findData);
        std::strcpy(findData->cFileName, names.NameAt(i));
        findData->dwReserved0 = kDeferredEntry;
        findData->dwReserved1 = static_cast<DWORD>(i);
        return true;
    }
    if (sorted) {
        while (next < names.Count()) {
            const std::size_t i = next++;
            // A name that yields no entry is passed over, and the loop goes on to the following
            // one.
            if (WalkSorted(i, walked)) {
                Yield(names.NameAt(i), walked, findData);
                return true;
            }
        }
        SetLastError(ENOENT);
        return false;
    }
    while (const dirent* item = ReadMatching()) {
        if (OpenEntryAt(Directory(), item->d_name, item->d_type, walked)) {
            Yield(item->d_name, walked, findData);
            return true;
        }
    }
    // ReadMatching has already set the last error, to ENOENT at the end or to the read's own
    // error.
    return false;
}

bool DirectoryWalk::Close() {
    Withdraw();
    if (readAhead != nullptr) {
        // The read-ahead was given the directory's descriptor, so it is stopped before closedir
        // makes that descriptor invalid.
        readAhead->Stop();
        readAhead->LetGo();
    }
    const bool closed = closedir(directory) == 0;
    if (!closed) SetLastError(static_cast<DWORD>(errno));
    names.Free();
    kind = HandleKind{};
    // The walk is gone even when closedir failed, so the caller must not close it again; the
    // result is held in a local.
    delete this;
    return closed;
}
