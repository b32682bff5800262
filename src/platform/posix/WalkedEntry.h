// One directory entry as the walk opens it, and the hand-off of the entry a search yielded last to
// CreateFileA: each file is opened once, and what the listing shows of it (size, time, digest)
// comes from that one descriptor, so a directory renamed or re-pointed during the walk cannot mix
// one directory's names with another's contents.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>

struct WalkedEntry {
    int fd;              // the open regular file; -1 when not opened
    int openError;       // why a file or link could not be opened; 0 when it was, or when the
                         // entry is not a file (it is then never opened)
    struct stat status;  // from fstat of fd, or fstatat when not opened
    // The file's status.st_size bytes, read from fd by the walk's batch (posix/WalkBatch.h), and
    // which fill of the batch read them; null when the walk read nothing ahead.
    const unsigned char* bytes;
    std::uint64_t bytesFill;
};

// The open flags of every file the layer reads: read-only, non-blocking, close-on-exec, never a
// controlling terminal.
constexpr int kOpenFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// Looks at name in directory (a directory descriptor, or AT_FDCWD for a path of the current
// directory), whose entry type is type (a d_type; DT_UNKNOWN when not known), and fills entry.
// The one sequence by which the layer opens a file: only a regular file is opened (openat, then
// fstat of the descriptor, which must still be a regular file); anything else is known from type
// or fstatat and never opened, for opening a FIFO would release a writer blocked on it. Symbolic
// links are followed; a link that leads nowhere is described by the link's own data, with ENOENT
// as its open error. False, with errno set, when nothing by that name is there.
bool OpenEntryAt(int directory, const char* name, unsigned char type, WalkedEntry& entry);

// OpenEntryAt for an entry of type type whose open, if it was tried, failed already with
// openError (0 when it was not tried): the rest of the same sequence, without a second open of a
// DT_REG entry.
bool DescribeEntryAt(int directory, const char* name, unsigned char type, int openError, WalkedEntry& entry);

// The search that yielded entry offers it to CreateFileA until it moves on: search names the
// offer's owner, directory is its directory descriptor, directoryPart the directory part of its
// pattern as given (separator included, empty for none), valid until the offer is withdrawn. An
// offer made while another stands withdraws that one: only the entry yielded last is taken over.
void OfferWalkedEntry(const void* search, int directory, const char* directoryPart, const char* name,
                      const WalkedEntry& entry);

// When path names the entry on offer, true with that entry in entry, its descriptor now the
// caller's: the offer is then over, and a second open of the path opens it anew. The path names
// it when its last component is the entry's name exactly and its directory part is the search's,
// either as text (the same components, "." and empty ones aside: "sub//name" and "sub/./name" are
// "sub/name") or as the same directory now. False for any other path, or with nothing on offer.
bool TakeWalkedEntry(const char* path, WalkedEntry& entry);

// Ends search's offer, if it has one standing, closing the descriptor nobody took over.
void WithdrawWalkedEntry(const void* search);
