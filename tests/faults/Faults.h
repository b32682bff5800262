// The fault test's side of the seams in platform/FaultSeam.h (which call of a point fails),
// platform/ViewReadHook.h and platform/posix/FileReadHook.h (what happens to a file right before
// its view or its bytes are read).
#pragma once

#include <cstdint>
#include <functional>

#include "platform/DeviceHint.h"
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
// Runs action(fd) each time the POSIX layer is about to read fd's bytes by a system call (a
// pread, or the io_uring batch's read; platform/posix/FileReadHook.h), until ClearFaults; from
// whichever thread reads, so action must be safe on several at once.
void ActBeforeFileRead(std::function<void(int fd)> action);
// Views of at most span bytes (a multiple of the page size) from now on, in place of the native
// program's whole file (platform/ViewSpan.h), until ClearFaults: the road of a file read through
// views in turn, at sizes small enough for a test.
void SetViewSpan(std::uint64_t span);
// From now on, until ClearFaults, every directory is on a device the system says seek of, and
// cached says whether the bytes of any file are all in the cache (platform/DeviceHint.h). Without
// it, a device of no seeks whose files are all cached, as this tmpfs-backed run's really are.
void SetFakeDevice(SeekHint seek, bool cached);
// How many times the walk asked whether a file's bytes are cached, since the last ClearFaults.
long CacheLooksSeen();

