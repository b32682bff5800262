// The progress probe's clock: it stands still but for each view read, which takes
// VORSUM_VIEW_MILLISECONDS (0 unless set) of it, so a run lasts as long as the test says in no time
// at all. With VORSUM_BLOCK_AT_VIEW set to n, the nth view read waits for a signal (the test's
// Ctrl+C). Linked in front of the tool's libraries, it replaces their clock and view-read hook; the
// Windows build links it too, for the Wine console test.
#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "platform/Clock.h"
#include "platform/ViewReadHook.h"

#if defined(_WIN32)
#include "platform/win32.h"
#else
#include <unistd.h>
#endif

namespace {

// Moved by the workers of a walk on several threads as much as by the walk's own thread.
std::atomic<std::uint64_t> now{0};
std::atomic<long> views{0};

long FromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? 0 : std::atol(value);
}

}  // namespace

std::uint64_t MonotonicMilliseconds() { return now.load(); }

void BeforeViewRead(const void*, std::size_t) {
    now.fetch_add(static_cast<std::uint64_t>(FromEnvironment("VORSUM_VIEW_MILLISECONDS")));
    if (++views == FromEnvironment("VORSUM_BLOCK_AT_VIEW"))
        for (;;) {
#if defined(_WIN32)
            Sleep(INFINITE);
#else
            pause();
#endif
        }
}
