// The fault test's side of the seam in platform/FaultSeam.h: which call of a point fails.
#pragma once

#include <functional>

#include "platform/FaultSeam.h"

// The nth call of point from now fails (1: the very next); with persistent, every later one too.
void FailAt(FaultPoint point, long nth, bool persistent = false);
// No call fails any more; the counts start again from zero.
void ClearFaults();
// How many times point was consulted since the last ClearFaults.
long CallsOf(FaultPoint point);
// Runs action each time point is consulted, until ClearFaults: another process's doing, at the
// moment the point stands for.
void ActAt(FaultPoint point, std::function<void()> action);
