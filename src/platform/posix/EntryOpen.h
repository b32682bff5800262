// One directory entry as the layer opens it: each regular file is opened once, relative to its
// directory's descriptor, and what the listing shows of it (size, time, digest) comes from that
// one descriptor, so a directory renamed or re-pointed during the walk cannot mix one directory's
// names with another's contents.
//
// Owner: none; no state. Any thread may open entries at once, relative to a directory descriptor
// that stays open while it does. A WalkedEntry belongs to whoever filled it, until it is handed on
// (to a file handle, posix/OpenFile.h) or its descriptor closed.
#pragma once

#include <sys/stat.h>

#include <cstdint>

class ReadAhead;

struct WalkedEntry {
    int fd;              // the open regular file; -1 when not opened
    int openError;       // why a file or link could not be opened; 0 when it was, or when the
                         // entry is not a file (it is then never opened)
    struct stat status;  // from fstat of fd, or fstatat when not opened
    // The read-ahead that opened fd (posix/ReadAhead.h), held by the entry, which gives the
    // descriptor back to it; null when the entry opened it by itself (close(2) then).
    ReadAhead* source;
    // The file's status.st_size bytes as source read them ahead, and which of its fills did;
    // null when nothing was read ahead.
    const unsigned char* bytes;
    std::uint64_t fill;
};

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

// What OpenEntryAt would describe of name in directory, without opening anything: its status,
// followed through links, or a dangling link's own. 0, or the errno when nothing by that name is
// there.
int StatEntryAt(int directory, const char* name, struct stat& status);
