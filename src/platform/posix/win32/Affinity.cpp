// GetProcessAffinityMask over sched_getaffinity.
#include <sched.h>

#include <cerrno>
#include <cstdint>

#include "platform/ErrnoKeeper.h"
#include "platform/win32.h"

namespace {

// Win32's own pseudo-handle for the calling process.
HANDLE const kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

}  // namespace

HANDLE GetCurrentProcess() { return kCurrentProcess; }

BOOL GetProcessAffinityMask(HANDLE process, PDWORD_PTR processAffinityMask, PDWORD_PTR systemAffinityMask) {
    ErrnoKeeper keep;
    if (process != kCurrentProcess || processAffinityMask == nullptr || systemAffinityMask == nullptr) {
        SetLastError(EINVAL);
        return FALSE;
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        SetLastError(static_cast<DWORD>(errno));
        return FALSE;
    }
    // CPUs past what the mask holds are left out, as a Win32 process sees one processor group.
    DWORD_PTR mask = 0;
    for (unsigned cpu = 0; cpu < 8 * sizeof mask && cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) mask |= DWORD_PTR{1} << cpu;
    }
    *processAffinityMask = mask;
    *systemAffinityMask = mask;
    return TRUE;
}
