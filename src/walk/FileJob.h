// One entry the search yielded, on its way through the walk: made from the entry, opened, read and
// digested or left out by whichever executor took it, then committed in walk order on the walk's
// thread. Its life is one explicit stage; Reset starts a slot's next job.
#pragma once

#include <atomic>
#include <cstdint>

#include "digest/Ripemd160.h"
#include "fileaccess/SearchDirectory.h"
#include "fileaccess/ReportLastError.h"
#include "platform/FileSize.h"
#include "platform/win32.h"

// What came of a file: the system's code for why it was left out, whether that was for want of
// memory, address space or descriptors (which other files in flight may have used up), and its
// size and digest once digested. Its reports are held in the job, not written.
struct JobOutcome {
    FileSize size = 0;
    char digestText[kDigestTextSize] = {};
    DWORD error = 0;
    bool shortage = false;
    // Left out because it is no longer there: a name the search read, gone before it was opened,
    // is passed over as the search would have passed it.
    bool gone = false;
};

struct FileJob {
    // What the search yielded.
    enum class Kind : unsigned char {
        Reports,    // nothing but the search's reports: its last words, or those before an
                    // entry passed over
        Directory,  // told to an observer, never opened
        File,       // a file, described by the search
        Unopened,   // a name alone, to be described and opened by its place
        Unread,     // a tree's directory that could not be searched, or a path too long for a
                    // listing: reported when committed (unread says why)
    };
    enum class Stage : unsigned char {
        Yielded,    // as the search gave it
        Opened,     // file is its open handle; entry describes it
        Digested,   // outcome has its size and digest
        LeftOut,    // outcome has why; a directory found by its place is one (never opened)
        Committed,  // filed, told or written: its slot may take the next job
    };

    std::uint64_t sequence = 0;  // its place in the walk
    Kind kind = Kind::Reports;
    Stage stage = Stage::Committed;
    // What the search reported before it yielded this entry: written first.
    HeldReports before;
    // The entry as the search yielded it; once opened by place, as the open described it.
    WIN32_FIND_DATAA entry{};
    DWORD place = 0;  // in the search, for a job opened by place
    // A tree's directory the entry was found in (held until it is committed); null for the one
    // directory of a pattern that is no tree's, whose search is the finder's.
    SearchDirectory* directory = nullptr;
    // Why an Unread job's entry could not be walked: the search's, kept when the job is done again.
    DWORD unread = 0;
    HANDLE file = INVALID_HANDLE_VALUE;
    JobOutcome outcome;
    // What the work on it reported, to be written when it is committed.
    HeldReports reports;
    std::atomic<std::uint64_t> read{0};  // bytes of the file fed to the engine so far
    // Set, with release, by whichever thread finished it; the walk's thread then owns it again.
    std::atomic<bool> done{false};

    // The slot's next job, sequence in the walk; kind and what the search said are set after.
    void Reset(std::uint64_t next) {
        sequence = next;
        kind = Kind::Reports;
        before = HeldReports{};
        place = 0;
        directory = nullptr;
        unread = 0;
        file = INVALID_HANDLE_VALUE;
        Unmade();
    }
    // Back to what the search yielded, for a job done again on one thread: what the work made of
    // it dropped (its descriptor closed), its search reports kept.
    void Again() {
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        file = INVALID_HANDLE_VALUE;
        Unmade();
    }

    bool IsFile() const { return kind == Kind::File || kind == Kind::Unopened; }
    // Its size as the search saw it (0 for an entry yielded unopened): work is handed out by it.
    std::uint64_t WalkedSize() const {
        return (std::uint64_t{entry.nFileSizeHigh} << 32) | entry.nFileSizeLow;
    }
    bool Done() const { return done.load(std::memory_order_acquire); }
    void MarkDone() { done.store(true, std::memory_order_release); }
    // Whether it is to be done again on one thread: it failed for want of what others held.
    bool NeedsAgain() const { return IsFile() && outcome.shortage; }

private:
    // Nothing of the work on it yet.
    void Unmade() {
        stage = Stage::Yielded;
        outcome = JobOutcome{};
        reports = HeldReports{};
        read.store(0, std::memory_order_relaxed);
        done.store(false, std::memory_order_relaxed);
    }
};
