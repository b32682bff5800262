// The guard over SIGBUS: sigaction around the read, siglongjmp out of a fault inside the view.
#include "platform/ViewGuard.h"

#include <setjmp.h>
#include <signal.h>

#include <cerrno>
#include <cstdint>

#include "platform/ErrnoKeeper.h"
#include "platform/ViewReadHook.h"
#include "platform/posix/Views.h"
#include "platform/win32.h"

namespace {

// One guard at a time: the program has one thread and reads one view at a time.
sigjmp_buf faultJump;
std::uintptr_t viewBegin;
std::uintptr_t viewEnd;
struct sigaction previousAction;

void OnBusError(int, siginfo_t* info, void*) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    if (address >= viewBegin && address < viewEnd) siglongjmp(faultJump, 1);
    // Not ours: with the previous action back, the faulting read repeats and meets it.
    sigaction(SIGBUS, &previousAction, nullptr);
}

}  // namespace

bool ReadViewGuarded(const void* view, std::size_t length, void (*read)(void*), void* context) {
    // A copy in the layer's buffer holds every byte already: nothing can fault or go missing.
    if (ViewIsCopy(view)) {
        read(context);
        return true;
    }
    viewBegin = reinterpret_cast<std::uintptr_t>(view);
    viewEnd = viewBegin + length;

    struct sigaction guard {};
    guard.sa_sigaction = OnBusError;
    // SA_NODEFER: leaving the handler by siglongjmp must not leave SIGBUS blocked, so the next
    // file's fault is caught too, and without a signal-mask system call per file.
    guard.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&guard.sa_mask);
    // errno goes back as it was on every way out: the report names it after the system's text.
    ErrnoKeeper keep;
    if (sigaction(SIGBUS, &guard, &previousAction) != 0) {
        // Without the guard the read could kill the run; leave this file out instead.
        SetLastError(static_cast<DWORD>(errno));
        return false;
    }

    // volatile: read again after a siglongjmp back into this frame.
    volatile bool completed = false;
    if (sigsetjmp(faultJump, 0) == 0) {
        BeforeViewRead(view, length);
        read(context);
        completed = true;
    }
    sigaction(SIGBUS, &previousAction, nullptr);
    // The bytes of the file could not be read: what read(2) reports for a page it cannot bring in.
    if (!completed) {
        SetLastError(EIO);
        return false;
    }
    // Cut inside its last page, the file read as zeros there without a fault: the digest is of
    // bytes it no longer holds.
    if (!ViewStillBacked(view, length)) {
        SetLastError(static_cast<DWORD>(errno));
        return false;
    }
    return true;
}
