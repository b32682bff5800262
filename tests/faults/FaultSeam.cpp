#include "Faults.h"

#include <utility>

namespace {

struct Countdown {
    long remaining = 0;  // 0: no failure planned
    bool persistent = false;
    long calls = 0;
    std::function<void()> action;
};

Countdown countdowns[kFaultPoints];

Countdown& Of(FaultPoint point) { return countdowns[static_cast<int>(point)]; }

}  // namespace

bool FaultInjected(FaultPoint point) {
    Countdown& c = Of(point);
    ++c.calls;
    if (c.action) c.action();
    if (c.remaining == 0) return false;
    if (--c.remaining > 0) return false;
    if (c.persistent) c.remaining = 1;
    return true;
}

void FailAt(FaultPoint point, long nth, bool persistent) {
    Countdown& c = Of(point);
    c.remaining = nth;
    c.persistent = persistent;
}

void ClearFaults() {
    for (Countdown& c : countdowns) c = Countdown{};
}

long CallsOf(FaultPoint point) { return Of(point).calls; }

void ActAt(FaultPoint point, std::function<void()> action) { Of(point).action = std::move(action); }
