// A batch of opens and reads run ahead of whoever walks a directory's names (posix/UringBatch.h):
// the regular files among the next names are opened, described and read in one go, what is then
// yielded of each comes from that file's descriptor, as the per-file path's does, and the
// descriptors given back are closed with the next submission. Whenever it cannot run, the walk
// opens and reads each file by itself (posix/EntryOpen.h) and sees exactly what it would have
// seen without it.
//
// Owner: the one that made it (a search, posix/DirectoryWalk.h; or a worker thread that keeps its
// own), and only from one thread at a time: Fill, Entry, Stop. Every entry it hands out holds it,
// and so does every file handle and view made from such an entry, so its arena outlives the
// owner's Stop while any of them needs its bytes. Those holders may be on any thread: Hold,
// LetGo, Retire, Lease and EndLease are safe from several threads at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/posix/EntryOpen.h"
#include "platform/posix/UringBatch.h"

class ReadAhead {
public:
    // A read-ahead with its ring set up, held once by the caller; null when the ring cannot be
    // had (no liburing in this build, io_uring disabled or filtered, no descriptor or memory left).
    static ReadAhead* Make();

    void Hold();
    // One holder fewer; the last frees it, ring and arena.
    void LetGo();

    // The owner is done with it: every descriptor it holds is closed, the ring's too; descriptors
    // it handed out are closed by close(2) from now on. Its bytes stay while they are held.
    void Stop();
    // True until Stop, or until the ring failed.
    bool Running() const { return running; }

    // Opens, describes and reads names[0..count) of directory (count at most UringBatch::kSize).
    // False when it cannot: a view of the fill before is still leased (the names are the
    // caller's to do one by one), or descriptors or memory ran out or the ring failed (it is then
    // stopped, so that the rest of the walk, done one by one, has every descriptor it took).
    // cachedOnly: only bytes in the page cache are read ahead (UringBatch::Fill).
    bool Fill(int directory, const UringBatch::Name* names, int count, bool cachedOnly = false);
    // Entry index of the last fill, name of type type in directory, as OpenEntryAt would describe
    // it; its descriptor, if opened, is the caller's now, and the entry holds this read-ahead. An
    // entry taken already is opened anew, by itself. False, with errno set, when nothing by that
    // name is there.
    bool Entry(int index, int directory, const char* name, unsigned char type, WalkedEntry& entry);

    // The status of entry index of the last fill, as its descriptor was opened with; false when
    // it holds no descriptor (not opened, failed, or taken already).
    bool OpenedStatus(int index, struct stat& status) const;

    // fd, a descriptor this read-ahead opened, closed with its next submission; by close(2) once
    // stopped. True, or false with errno set when that close(2) failed.
    bool Retire(int fd);

    // A view is to show the bytes of fill fill: true, and the arena is not filled again until
    // EndLease, when they are still there; false when a later fill may have overwritten them.
    bool Lease(std::uint64_t fill);
    void EndLease();

private:
    ReadAhead() = default;
    ~ReadAhead() = default;
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    UringBatch batch;
    bool running = false;
    std::atomic<int> holders{1};
    std::atomic<std::uint64_t> fills{0};
    std::atomic<int> leases{0};
    // Descriptors handed back from any thread, for the owner's next submission.
    std::mutex retiredLock;
    bool stopped = false;  // guarded by retiredLock
    int retired[2 * UringBatch::kSize] = {};
    int retiredCount = 0;
    // Hands what was handed back to the batch; with retiredLock held.
    void PassRetired();
};

// Gives back what entry holds: its descriptor, to the read-ahead that opened it or by close(2),
// and its hold of that read-ahead. True, or false with errno set when the descriptor's close
// failed.
bool ReleaseEntry(WalkedEntry& entry);
