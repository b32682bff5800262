// The guard over SIGBUS: one handler for the process, installed by the first guarded read, and per
// thread the view being read and where to jump back to, so that several threads may each read a
// view of their own under it at once.
#include "platform/ViewGuard.h"

#include <pthread.h>
#include <setjmp.h>
#include <signal.h>

#include <cerrno>
#include <cstdint>

#include "platform/ErrnoKeeper.h"
#include "platform/ViewReadHook.h"
#include "platform/posix/Views.h"
#include "platform/win32.h"

namespace {

// The guarded read of this thread; a fault is delivered to the thread that made it. Plain data,
// so the handler reaches it without any initialisation of the thread's storage.
struct ThreadGuard {
    sigjmp_buf jump;
    std::uintptr_t begin;
    std::uintptr_t end;  // 0 while the thread reads no view
};
thread_local ThreadGuard threadGuard;

// What SIGBUS did before the guard was installed; written once, before the handler can run.
struct sigaction previousAction;

void OnBusError(int signal, siginfo_t* info, void* context) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    ThreadGuard& guard = threadGuard;
    if (address >= guard.begin && address < guard.end) siglongjmp(guard.jump, 1);
    // Not ours: the action there was before takes it. A default or ignored action is put back,
    // so that the faulting read repeats and meets it.
    if ((previousAction.sa_flags & SA_SIGINFO) != 0 && previousAction.sa_sigaction != nullptr) {
        previousAction.sa_sigaction(signal, info, context);
    } else if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN) {
        previousAction.sa_handler(signal);
    } else {
        sigaction(SIGBUS, &previousAction, nullptr);
    }
}

// Installs the handler; 0, or why it could not be.
int Install() {
    struct sigaction guard {};
    guard.sa_sigaction = OnBusError;
    // SA_NODEFER: leaving the handler by siglongjmp must not leave SIGBUS blocked, so the next
    // file's fault is caught too, and without a signal-mask system call per file.
    guard.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&guard.sa_mask);
    return sigaction(SIGBUS, &guard, &previousAction) == 0 ? 0 : errno;
}

}  // namespace

bool ReadViewGuarded(const void* view, std::size_t length, void (*read)(void*), void* context) {
    // A copy in memory holds every byte already: nothing can fault or go missing.
    if (ViewIsCopy(view)) {
        read(context);
        return true;
    }
    // errno goes back as it was on every way out: the report names it after the system's text.
    ErrnoKeeper keep;
    // Once for the process, by whichever thread reads a view first.
    static const int installError = Install();
    if (installError != 0) {
        // Without the guard the read could kill the run; leave this file out instead.
        SetLastError(static_cast<DWORD>(installError));
        return false;
    }

    ThreadGuard& guard = threadGuard;
    // volatile: read again after a siglongjmp back into this frame.
    volatile bool completed = false;
    if (sigsetjmp(guard.jump, 0) == 0) {
        guard.begin = reinterpret_cast<std::uintptr_t>(view);
        guard.end = guard.begin + length;
        BeforeViewRead(view, length);
        read(context);
        completed = true;
    }
    guard.end = 0;
    guard.begin = 0;
    // The bytes of the file could not be read: what read(2) reports for a page it cannot bring in.
    if (!completed) {
        // SA_NODEFER keeps SIGBUS unblocked when the handler is left by the jump; a runtime that
        // wraps the handler (ThreadSanitizer's) may block it all the same, and a fault while it
        // is blocked would end the process. Only after a fault: no system call per view.
        sigset_t bus;
        sigemptyset(&bus);
        sigaddset(&bus, SIGBUS);
        pthread_sigmask(SIG_UNBLOCK, &bus, nullptr);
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
