#include "Faults.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "platform/ViewReadHook.h"
#include "platform/ViewSpan.h"
#include "platform/posix/FileReadHook.h"

namespace {

struct Countdown {
    long remaining = 0;  // 0: no failure planned
    bool persistent = false;
    long calls = 0;
};

// The points are passed on the workers of a walk on several threads too.
std::mutex countdownsLock;
Countdown countdowns[kFaultPoints];

std::function<void()> beforeViewRead;
std::function<void(int)> beforeFileRead;
// Views are read on the workers of a walk on several threads too.
std::atomic<long> viewReads{0};

// The native program's span: a 64-bit address space holds any file in one view.
constexpr std::uint64_t kWholeFile = UINT64_MAX;
std::uint64_t viewSpan = kWholeFile;

std::atomic<SeekHint> fakeSeek{SeekHint::NoSeek};
std::atomic<bool> fakeCached{true};
std::atomic<long> cacheLooks{0};

Countdown& Of(FaultPoint point) { return countdowns[static_cast<int>(point)]; }

}  // namespace

bool FaultInjected(FaultPoint point) {
    const std::lock_guard<std::mutex> hold(countdownsLock);
    Countdown& c = Of(point);
    ++c.calls;
    if (c.remaining == 0) return false;
    if (--c.remaining > 0) return false;
    if (c.persistent) c.remaining = 1;
    return true;
}

void FailAt(FaultPoint point, long nth, bool persistent) {
    const std::lock_guard<std::mutex> hold(countdownsLock);
    Countdown& c = Of(point);
    c.remaining = nth;
    c.persistent = persistent;
}

void ClearFaults() {
    {
        const std::lock_guard<std::mutex> hold(countdownsLock);
        for (Countdown& c : countdowns) c = Countdown{};
    }
    beforeViewRead = nullptr;
    beforeFileRead = nullptr;
    viewReads = 0;
    viewSpan = kWholeFile;
    fakeSeek = SeekHint::NoSeek;
    fakeCached = true;
    cacheLooks = 0;
}

long CallsOf(FaultPoint point) {
    const std::lock_guard<std::mutex> hold(countdownsLock);
    return Of(point).calls;
}

void BeforeViewRead(const void*, std::size_t) {
    ++viewReads;
    if (beforeViewRead) beforeViewRead();
}

void ActBeforeViewRead(std::function<void()> action) { beforeViewRead = std::move(action); }

long ViewReadsSeen() { return viewReads; }

void BeforeFileRead(int fd) {
    if (beforeFileRead) beforeFileRead(fd);
}

void ActBeforeFileRead(std::function<void(int fd)> action) { beforeFileRead = std::move(action); }

std::uint64_t ViewSpan() { return viewSpan; }

DeviceHint GetDirectoryDeviceHint(const char*) { return DeviceHint{1, fakeSeek.load()}; }

bool FileBytesCached(HANDLE, std::uint64_t, std::uint64_t) {
    ++cacheLooks;
    return fakeCached.load();
}

void SetFakeDevice(SeekHint seek, bool cached) {
    fakeSeek = seek;
    fakeCached = cached;
}

long CacheLooksSeen() { return cacheLooks.load(); }

void SetViewSpan(std::uint64_t span) { viewSpan = span; }
