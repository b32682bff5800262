#include "walk/ReadGate.h"

#include "platform/FineClock.h"

ReadGate::ReadGate(SeekHint hint, int forced) : unbounded(false), learner(hint, forced) {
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

std::uint64_t ReadGate::EarliestWaiting() const {
    std::uint64_t earliest = kNone;
    for (int i = 0; i < waiterCount; ++i) {
        if (!waiters[i]->granted && waiters[i]->sequence < earliest) earliest = waiters[i]->sequence;
    }
    return earliest;
}

void ReadGate::AddHolder(std::uint64_t sequence) {
    if (holderCount < kMostHolders) holders[holderCount++] = sequence;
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
            if (!waiters[i]->granted && (at < 0 || waiters[i]->sequence < waiters[at]->sequence)) at = i;
        }
        if (at < 0 || (!Unbounded() && !Room())) break;
        waiters[at]->granted = true;
        if (!Unbounded()) AddHolder(waiters[at]->sequence);
        any = true;
    }
    if (any) WakeAllConditionVariable(&granted);
}

bool ReadGate::TryEnter(std::uint64_t sequence) {
    if (Unbounded()) return true;
    EnterCriticalSection(&lock);
    const bool entered = Unbounded() || (Room() && sequence < EarliestWaiting());
    if (entered && !Unbounded()) {
        Account(0);
        AddHolder(sequence);
    }
    LeaveCriticalSection(&lock);
    return entered;
}

void ReadGate::Enter(std::uint64_t sequence) {
    if (Unbounded()) return;
    EnterCriticalSection(&lock);
    if (Unbounded() || (Room() && sequence < EarliestWaiting()) || waiterCount == kMostWaiters) {
        if (!Unbounded()) {
            Account(0);
            AddHolder(sequence);
        }
        LeaveCriticalSection(&lock);
        return;
    }
    Waiter self{sequence, false};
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

bool ReadGate::Leave(std::uint64_t sequence, std::uint64_t next) {
    EnterCriticalSection(&lock);
    Account(0);
    RemoveHolder(sequence);
    bool passed = false;
    if (next != kNone && !Unbounded() && Room() && next < EarliestWaiting()) {
        AddHolder(next);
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
