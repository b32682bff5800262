#include "walk/ReadGate.h"

#include "platform/FineClock.h"

ReadGate::ReadGate(SeekHint hint, int forced, bool coldKnown)
    : unbounded(false), learner(hint, forced, coldKnown) {
    InitializeCriticalSection(&lock);
    InitializeConditionVariable(&granted);
    unbounded.store(learner.Bound() == ReaderLearner::kUnbounded, std::memory_order_release);
}

ReadGate::~ReadGate() { DeleteCriticalSection(&lock); }

int ReadGate::Bound() {
    EnterCriticalSection(&lock);
    const int bound = Unbounded() ? ReaderLearner::kUnbounded : learner.Bound();
    LeaveCriticalSection(&lock);
    return bound;
}

int ReadGate::Waiting() {
    EnterCriticalSection(&lock);
    int waiting = 0;
    for (int i = 0; i < waiterCount; ++i) waiting += waiters[i]->granted ? 0 : 1;
    LeaveCriticalSection(&lock);
    return waiting;
}

bool ReadGate::Room() const { return holderCount < learner.Bound(); }

bool ReadGate::Sooner(std::uint64_t sequence, std::uint64_t order, std::uint64_t thanSequence,
                      std::uint64_t thanOrder) const {
    // How far on from the arm, round again past the last: an order not told is at the arm.
    const std::uint64_t at = head.load(std::memory_order_relaxed);
    const std::uint64_t distance = order == 0 ? 0 : order - at;
    const std::uint64_t thanDistance = thanOrder == 0 ? 0 : thanOrder - at;
    return distance != thanDistance ? distance < thanDistance : sequence < thanSequence;
}

bool ReadGate::FirstInLine(std::uint64_t sequence, std::uint64_t order) const {
    for (int i = 0; i < waiterCount; ++i) {
        if (!waiters[i]->granted && Sooner(waiters[i]->sequence, waiters[i]->order, sequence, order)) return false;
    }
    return true;
}

void ReadGate::AddHolder(std::uint64_t sequence, std::uint64_t order) {
    if (holderCount < kMostHolders) holders[holderCount++] = sequence;
    if (order != 0) head.store(order, std::memory_order_relaxed);
}

void ReadGate::RemoveHolder(std::uint64_t sequence) {
    for (int i = 0; i < holderCount; ++i) {
        if (holders[i] == sequence) {
            holders[i] = holders[--holderCount];
            return;
        }
    }
}

void ReadGate::Account(std::uint64_t bytes) {
    const std::uint64_t now = MonotonicMicroseconds();
    const std::uint64_t busy = holderCount > 0 && now > since ? now - since : 0;
    since = now;
    if (learner.Busy(bytes, busy)) {
        if (learner.Bound() == ReaderLearner::kUnbounded) unbounded.store(true, std::memory_order_release);
        Admit();
    }
}

void ReadGate::Admit() {
    bool any = false;
    for (;;) {
        int at = -1;
        for (int i = 0; i < waiterCount; ++i) {
            if (waiters[i]->granted) continue;
            if (at < 0 || Sooner(waiters[i]->sequence, waiters[i]->order, waiters[at]->sequence, waiters[at]->order)) {
                at = i;
            }
        }
        if (at < 0 || (!Unbounded() && !Room())) break;
        waiters[at]->granted = true;
        if (!Unbounded()) AddHolder(waiters[at]->sequence, waiters[at]->order);
        any = true;
    }
    if (any) WakeAllConditionVariable(&granted);
}

bool ReadGate::TryEnter(std::uint64_t sequence, std::uint64_t order) {
    if (Unbounded()) return true;
    EnterCriticalSection(&lock);
    const bool entered = Unbounded() || (Room() && FirstInLine(sequence, order));
    if (entered && !Unbounded()) {
        Account(0);
        AddHolder(sequence, order);
    }
    LeaveCriticalSection(&lock);
    return entered;
}

void ReadGate::Enter(std::uint64_t sequence, std::uint64_t order) {
    if (Unbounded()) return;
    EnterCriticalSection(&lock);
    if (Unbounded() || (Room() && FirstInLine(sequence, order)) || waiterCount == kMostWaiters) {
        if (!Unbounded()) {
            Account(0);
            AddHolder(sequence, order);
        }
        LeaveCriticalSection(&lock);
        return;
    }
    Waiter self{sequence, order, false};
    waiters[waiterCount++] = &self;
    while (!self.granted) SleepConditionVariableCS(&granted, &lock, INFINITE);
    for (int i = 0; i < waiterCount; ++i) {
        if (waiters[i] == &self) {
            waiters[i] = waiters[--waiterCount];
            break;
        }
    }
    LeaveCriticalSection(&lock);
}

bool ReadGate::Leave(std::uint64_t sequence, std::uint64_t next, std::uint64_t nextOrder) {
    EnterCriticalSection(&lock);
    Account(0);
    RemoveHolder(sequence);
    bool passed = false;
    if (next != kNone && !Unbounded() && Room() && FirstInLine(next, nextOrder)) {
        AddHolder(next, nextOrder);
        passed = true;
    } else {
        Admit();
    }
    LeaveCriticalSection(&lock);
    return passed || (next != kNone && Unbounded());
}

bool ReadGate::MayGoOn(std::uint64_t sequence) {
    if (Unbounded()) return true;
    EnterCriticalSection(&lock);
    bool may = holderCount <= learner.Bound();
    if (!may) {
        // Only the latest holders step back: as many as are over the bound.
        int later = 0;
        for (int i = 0; i < holderCount; ++i) later += holders[i] > sequence ? 1 : 0;
        may = later >= holderCount - learner.Bound();
    }
    LeaveCriticalSection(&lock);
    return may;
}

void ReadGate::Read(std::uint64_t bytes, std::uint64_t micros) {
    if (Unbounded()) return;
    EnterCriticalSection(&lock);
    if (learner.Read(bytes, micros)) unbounded.store(true, std::memory_order_release);
    Account(bytes);
    if (Unbounded()) Admit();
    LeaveCriticalSection(&lock);
}

void ReadGate::Lift() {
    EnterCriticalSection(&lock);
    unbounded.store(true, std::memory_order_release);
    Admit();
    LeaveCriticalSection(&lock);
}
