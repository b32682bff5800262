#include "Faults.h"

namespace {

struct Countdown {
    long remaining = 0;  // 0: no failure planned
    bool persistent = false;
    long calls = 0;
};

Countdown countdowns[kFaultPoints];

Countdown& Of(FaultPoint point) { return countdowns[static_cast<int>(point)]; }

}  // namespace

bool FaultInjected(FaultPoint point) {
    Countdown& c = Of(point);
    ++c.calls;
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
