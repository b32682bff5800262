// The fault test's side of the seams in platform/FaultSeam.h (which call of a point fails) and
// platform/ViewReadHook.h (what happens to a file right before its view is read).
#pragma once

#include <functional>

#include "platform/FaultSeam.h"

// The nth call of point from now fails (1: the very next); with persistent, every later one too.
void FailAt(FaultPoint point, long nth, bool persistent = false);
// No call fails any more; the counts start again from zero.
void ClearFaults();
// How many times point was consulted since the last ClearFaults.
long CallsOf(FaultPoint point);
// Runs action each time the view guard is about to read a view (platform/ViewReadHook.h), until
// ClearFaults: another process's doing at that moment.
void ActBeforeViewRead(std::function<void()> action);
// How many views the guard was about to read since the last ClearFaults.
long ViewReadsSeen();
