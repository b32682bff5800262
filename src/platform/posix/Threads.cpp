// CreateThread and WaitForSingleObject over pthreads.
#include "platform/posix/Threads.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "platform/ErrnoKeeper.h"
#include "platform/posix/OpenFile.h"

namespace {

struct ThreadHandle {
    HandleKind kind;
    pthread_t thread;
    bool joined;  // waited for: the thread is gone, nothing is left to detach
};

// What the new thread runs; it frees this itself, so the handle may be closed at any time.
struct ThreadStart {
    LPTHREAD_START_ROUTINE start;
    LPVOID parameter;
};

void* RunThread(void* argument) {
    const ThreadStart start = *static_cast<ThreadStart*>(argument);
    std::free(argument);
    const DWORD code = start.start(start.parameter);
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(code));
}

// The signals a new thread leaves to the thread that handles them: all but the synchronous faults
// of its own code, which must reach the thread that made them (the view guard's SIGBUS among them).
sigset_t SignalsToBlock() {
    sigset_t set;
    sigfillset(&set);
    for (const int fault : {SIGBUS, SIGSEGV, SIGFPE, SIGILL, SIGTRAP}) sigdelset(&set, fault);
    return set;
}

HANDLE FailToStart(int error) {
    SetLastError(static_cast<DWORD>(error));
    return nullptr;
}

}  // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES threadAttributes, std::size_t stackSize,
                    LPTHREAD_START_ROUTINE startAddress, LPVOID parameter, DWORD creationFlags,
                    LPDWORD threadId) {
    ErrnoKeeper keep;
    if (threadAttributes != nullptr || startAddress == nullptr ||
        (creationFlags & ~STACK_SIZE_PARAM_IS_A_RESERVATION) != 0) {
        return FailToStart(EINVAL);
    }
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // The stack's size, rounded up to the page size and no less than the C library's least.
    if (stackSize != 0) {
        const long page = sysconf(_SC_PAGESIZE);
        std::size_t size = (stackSize + static_cast<std::size_t>(page) - 1) / static_cast<std::size_t>(page) *
                           static_cast<std::size_t>(page);
        // A long since glibc 2.34, where it is sysconf's answer.
        const auto least = static_cast<std::size_t>(PTHREAD_STACK_MIN);
        if (size < least) size = least;
        if (pthread_attr_setstacksize(&attributes, size) != 0) {
            pthread_attr_destroy(&attributes);
            return FailToStart(EINVAL);
        }
    }
    auto* handle = static_cast<ThreadHandle*>(std::malloc(sizeof(ThreadHandle)));
    auto* start = static_cast<ThreadStart*>(std::malloc(sizeof(ThreadStart)));
    if (handle == nullptr || start == nullptr) {
        std::free(handle);
        std::free(start);
        pthread_attr_destroy(&attributes);
        return FailToStart(ENOMEM);
    }
    *start = ThreadStart{startAddress, parameter};
    // The new thread inherits the mask in force here; this thread's own is put back at once.
    const sigset_t blocked = SignalsToBlock();
    sigset_t previous;
    pthread_sigmask(SIG_SETMASK, &blocked, &previous);
    pthread_t thread;
    const int error = pthread_create(&thread, &attributes, RunThread, start);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        std::free(handle);
        std::free(start);
        return FailToStart(error);
    }
    *handle = ThreadHandle{HandleKind::Thread, thread, false};
    if (threadId != nullptr) *threadId = 0;
    return handle;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    ErrnoKeeper keep;
    if (!IsThreadHandle(handle) || milliseconds != INFINITE) {
        SetLastError(EINVAL);
        return WAIT_FAILED;
    }
    auto* thread = static_cast<ThreadHandle*>(handle);
    if (thread->joined) return WAIT_OBJECT_0;
    const int error = pthread_join(thread->thread, nullptr);
    if (error != 0) {
        SetLastError(static_cast<DWORD>(error));
        return WAIT_FAILED;
    }
    thread->joined = true;
    return WAIT_OBJECT_0;
}

bool IsThreadHandle(HANDLE handle) { return IsHandleOf(handle, HandleKind::Thread); }

BOOL CloseThreadHandle(HANDLE handle) {
    auto* thread = static_cast<ThreadHandle*>(handle);
    if (!thread->joined) pthread_detach(thread->thread);
    thread->kind = HandleKind{};
    std::free(thread);
    return TRUE;
}
