#include "walk/WorkerCount.h"

#include <cstdlib>

#include "platform/ViewSpan.h"
#include "platform/win32.h"

namespace {

// The CPUs the process may run on; 0 when the system does not say.
int UsableProcessors() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 0;
    int count = 0;
    for (; process != 0; process &= process - 1) ++count;
    return count;
}

// The count VORSUM_THREADS (or VORSUM_READERS) sets, or 0 when it sets none: decimal digits only, 1 to kMostWorkers.
int SetCount(const char* setting) {
    if (setting == nullptr || *setting == '\0') return 0;
    int count = 0;
    for (const char* digit = setting; *digit != '\0'; ++digit) {
        if (*digit < '0' || *digit > '9') return 0;
        count = count * 10 + (*digit - '0');
        if (count > kMostWorkers) return 0;
    }
    return count;
}

}  // namespace

int WorkerCount(const char* setting, int processors, std::uint64_t viewRoom, std::uint64_t viewSpan) {
    int count = SetCount(setting);
    if (count == 0) count = processors < 1 ? 1 : (processors < kDefaultWorkers ? processors : kDefaultWorkers);
    // Each worker may hold one view of the most span at a time; a room of UINT64_MAX bounds nothing.
    if (viewRoom != UINT64_MAX && viewSpan != 0 && viewRoom / viewSpan < static_cast<std::uint64_t>(count)) {
        const std::uint64_t fit = viewRoom / viewSpan;
        count = fit < 1 ? 1 : static_cast<int>(fit);
    }
    return count;
}

int WorkerCount() {
    return WorkerCount(std::getenv("VORSUM_THREADS"), UsableProcessors(), ViewRoom(), ViewSpan());
}

int ReaderCount(const char* setting) { return SetCount(setting); }

int ReaderCount() { return ReaderCount(std::getenv("VORSUM_READERS")); }
