// Opens, describes and reads the regular files of one directory kSize at a time through one
// io_uring, instead of four system calls per file: the opens go in one submission, together with
// the closes of the descriptors the batch before left behind; each descriptor is then described
// by a plain fstat, as the per-file path does; then every file of at most the read limit is read
// whole, at exactly its fstat size, into one arena in a second submission. Reads past the end
// would send tmpfs work to kernel worker threads, so none asks for more than the size.
//
// Built only where liburing was found (cmake/IoUring.cmake); elsewhere Start always fails. When
// Start or Fill fails, the caller opens and reads those files one by one, as it would without
// the ring: results stay the same, only slower.
//
// Owner: whoever made it (posix/ReadAhead.h wraps one for a search or a worker). Every call comes
// from one thread at a time; the ring is set up for a single submitter.
//
// Descriptors: at most the ring's and kSize files' at any time, as long as the caller hands back
// what it took before the next Fill (closes are submitted ahead of the opens); none after the
// destructor, or after Flush.
#pragma once

#include <sys/stat.h>

#include <cstddef>

class UringBatch {
public:
    static constexpr int kSize = 32;

    // One name to open, with the type its directory entry gave (a d_type). Only DT_REG entries
    // are opened: anything else (a FIFO, whose opening would release a blocked writer; a device;
    // a link, or an entry of unknown type) is left to the caller without being touched.
    struct Name {
        const char* name;
        unsigned char type;
    };

    struct Entry {
        bool skipped;       // not typed DT_REG: not opened, the caller's to look at
        int fd;             // open on a regular file, the batch's until Take; -1 when not opened
        int openError;      // why a DT_REG entry is not open: the open's or fstat's errno, or
                            // ENODEV when it is no regular file by now; 0 when open or skipped
        struct stat status; // from fstat of fd; meaningful only when fd was opened
        const unsigned char* bytes;  // the file's status.st_size bytes, when read: in the arena,
                                     // valid until the next Fill
        int readError;      // why a file within the read limit could not be read; EIO when it
                            // ended before its fstat size (never read as zeros); 0 otherwise
    };

    UringBatch() = default;
    ~UringBatch();  // Stop, and the arena given back
    UringBatch(const UringBatch&) = delete;
    UringBatch& operator=(const UringBatch&) = delete;

    // Sets up the ring and an arena for kSize files of at most readLimit bytes each. False, with
    // nothing held, when the ring cannot be had (io_uring_disabled, a seccomp filter, an old
    // kernel, no descriptor or memory left) or this build has none. Once started, Start again
    // is a no-op returning true.
    bool Start(std::size_t readLimit);
    bool Started() const { return ring != nullptr; }
    // Closes every descriptor the batch holds, taken ones excepted, and the ring; the arena,
    // and the bytes of the last Fill in it, stay until the next Fill or the destructor.
    void Stop();

    // Opens names[0..count) relative to directory (count at most kSize), describes and reads
    // them; the entries are then At(0..count). Descriptors of the batch before that were not
    // taken, and those handed back, are closed first, in the same submission. False when
    // descriptors or memory ran out on the way (or the batch is not started, or count is out of
    // range): nothing of this batch is then held or shown, and the caller does these names one
    // by one. A file's own failure (vanished, no permission) is no failure of the batch: it is
    // its entry's openError or readError.
    // With cachedOnly, the reads take only what is in the page cache (RWF_NOWAIT): a file any of
    // whose bytes are not there, or whose read fails or comes back short, is left unread (bytes
    // null, readError 0), for the per-file path to read later as it reads a file over the limit.
    bool Fill(int directory, const Name* names, int count, bool cachedOnly = false);

    int Count() const { return filled; }
    const Entry& At(int index) const { return entries[index]; }

    // The descriptor of entry index, the caller's from now on (-1 when there is none, or it was
    // taken already). The caller closes it, or hands it back with Retire.
    int Take(int index);
    // A descriptor the caller is done with, closed with the next submission instead of by a
    // close call of its own.
    void Retire(int fd);
    // Closes now, in one submission, every descriptor the batch holds, taken ones excepted.
    void Flush();

private:
    struct Ring;

    // Ends the ring, if there is one; descriptors and arena stay as they are.
    void DropRing();
    // Queues a close of each descriptor in closing; how many were queued.
    unsigned QueueCloses();
    // The opens of names[0..count), behind the queued closes; false when the ring failed.
    // shortage tells whether an open failed for want of descriptors or memory.
    bool OpenAll(int directory, const Name* names, int count, bool& shortage);
    // Describes each opened entry and reads the small ones into the arena; false when the ring
    // failed (what it did not read has then been read by hand, unless cachedOnly).
    bool ReadAll(int count, bool cachedOnly);
    // The ring failed: every descriptor of this fill and every queued close closed by hand, the
    // ring ended.
    void Abandon(int count);

    Ring* ring = nullptr;
    unsigned char* arena = nullptr;
    std::size_t readLimit = 0;
    std::size_t slotSize = 0;  // each entry's part of the arena: the limit, aligned
    Entry entries[kSize] = {};
    int filled = 0;
    // Descriptors to close with the next submission: untaken ones of the last batch, and those
    // handed back. Never more than the descriptors of one batch plus those handed back late.
    int closing[2 * kSize] = {};
    int closingCount = 0;
};
