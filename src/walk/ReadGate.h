// The places for reading one device: how many of its files are read at once, and which. On a
// device that seeks every switch between two files costs a seek, so its files are read one (or a
// few) at a time, each from start to end, in walk order (the order they lie in, where files were
// written in name order); on flash and from the cache there is no bound and nothing waits. The
// bound is learned as the reads go (walk/ReaderLearner.h), or forced (VORSUM_READERS).
//
// Places go in the order the files lie on the device (platform/DeviceHint.h's FileOrderOnDevice),
// onward from the file read last and round again, as a disk's arm sweeps; files of one order (or
// where it cannot be told) in walk order. A holder done with its file passes the place to its own
// next job when no job that waits comes sooner, so that a batch of small files is read through
// before the next batch's. A holder that waits for a place
// holds none (walk/ReadStage.h keeps to that): holders never wait on each other.
//
// Owner: the walk; every reading stage's thread at once.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/DeviceHint.h"
#include "platform/win32.h"
#include "walk/ReaderLearner.h"

class ReadGate {
public:
    static constexpr std::uint64_t kNone = UINT64_MAX;

    // hint and forced as for ReaderLearner; coldKnown: whether the files read under places are
    // known not to be cached (platform/DeviceHint.h's FileCacheCanBeTold).
    ReadGate(SeekHint hint, int forced, bool coldKnown = true);
    ~ReadGate();
    ReadGate(const ReadGate&) = delete;
    ReadGate& operator=(const ReadGate&) = delete;

    // No bound: every file is read as it comes, and no place is to be asked for.
    bool Unbounded() const { return unbounded.load(std::memory_order_acquire); }
    // Files read at once at most now (ReaderLearner::kUnbounded for none), and jobs waiting for a
    // place; for tests and figures.
    int Bound();
    int Waiting();

    // A place for job sequence's reading of a file at order on the device, at once: false while
    // the device has as many readers as it rewards, or a job that comes sooner waits for one.
    bool TryEnter(std::uint64_t sequence, std::uint64_t order);
    // The same, waiting for it.
    void Enter(std::uint64_t sequence, std::uint64_t order);
    // The holder of sequence's place is done reading. When next (kNone for none), of a file at
    // nextOrder, comes before every job that waits, and the bound allows, the place passes to it:
    // true.
    bool Leave(std::uint64_t sequence, std::uint64_t next, std::uint64_t nextOrder);
    // Whether a job (sequence, order) comes before another on the device now.
    bool Sooner(std::uint64_t sequence, std::uint64_t order, std::uint64_t thanSequence, std::uint64_t thanOrder) const;
    // False when the bound fell below the readers and sequence is the latest of them in walk
    // order: it is to Leave, and Enter again before it reads on.
    bool MayGoOn(std::uint64_t sequence);
    // A holder waited micros for bytes of the device.
    void Read(std::uint64_t bytes, std::uint64_t micros);
    // No bound from now on: for a walk that falls back to one file at a time, whose stages are
    // given up with the places they hold.
    void Lift();

private:
    struct Waiter {
        std::uint64_t sequence;
        std::uint64_t order;
        bool granted;
    };
    static constexpr int kMostHolders = 80;
    static constexpr int kMostWaiters = 80;

    // The busy time since the last call counted, with bytes read in it; the bound follows.
    void Account(std::uint64_t bytes);
    // Places given to the earliest waiters while the bound allows; every waiter let go once the
    // gate is unbounded.
    void Admit();
    bool Room() const;
    // No job that waits comes before (sequence, order).
    bool FirstInLine(std::uint64_t sequence, std::uint64_t order) const;
    void AddHolder(std::uint64_t sequence, std::uint64_t order);
    void RemoveHolder(std::uint64_t sequence);

    CRITICAL_SECTION lock;
    CONDITION_VARIABLE granted;
    std::atomic<bool> unbounded;
    ReaderLearner learner;
    std::uint64_t holders[kMostHolders] = {};
    int holderCount = 0;
    Waiter* waiters[kMostWaiters] = {};
    int waiterCount = 0;
    std::uint64_t since = 0;
    // The order of the file whose reading began last: where the arm is.
    std::atomic<std::uint64_t> head{0};
};
