// One thread's opens of a search's entries by place (platform/SearchOpen.h): the entries about to
// be opened go through a read-ahead of the thread's own (posix/ReadAhead.h), kSize at a time, and
// each is then taken from that fill; without a ring, or when a fill cannot be made, each entry is
// opened by itself, relative to the search's directory, and described the same.
//
// Owner: the OpenBatch handle; the thread that made it, alone. The descriptors and bytes it hands
// out hold its read-ahead, so they outlive CloseOpenBatch, on any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/posix/EntryOpen.h"
#include "platform/posix/NameTable.h"
#include "platform/posix/OpenFile.h"
#include "platform/posix/UringBatch.h"

class ReadAhead;

class OpenBatch {
public:
    // A batch with its read-ahead, or without one where the ring cannot be had; null when there is
    // no memory for it.
    static OpenBatch* Make();
    static bool IsBatch(const void* handle) { return IsHandleOf(const_cast<void*>(handle), HandleKind::OpenBatch); }
    // Frees it; what it handed out still holds the read-ahead.
    void Close();

    // Opens, describes and reads names[places[0..count)] of directory together (the names of
    // the search whose serial is search, and the descriptor they are opened relative to,
    // posix/DirectoryWalk.h); with cachedOnly, reading only what the page cache holds
    // (UringBatch::Fill).
    void Prepare(std::uint64_t search, int directory, const NameTable& names, const std::size_t* places, int count,
                 bool cachedOnly);
    // Name i of search as OpenEntryAt opens it: from the last fill when it was search's and holds
    // i, else by itself.
    bool Entry(std::uint64_t search, int directory, const NameTable& names, std::size_t i, WalkedEntry& entry);

private:
    OpenBatch() = default;
    ~OpenBatch() = default;

    // Kept first: a HANDLE's kind is read through its first member.
    HandleKind kind;
    ReadAhead* readAhead;
    // The last fill: whose names (a search's serial: a new search may sit at a closed one's
    // address, with the same descriptor), which, and whether it was made.
    std::uint64_t filledFor;
    std::size_t places[UringBatch::kSize];
    int count;
    bool filled;
};
