// CreateThread and WaitForSingleObject over pthreads.
#include "platform/posix/Threads.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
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
    // Its stack, guard page included: mapped here, unmapped once the thread is waited for; null
    // for the C library's.
    void* stack;
    std::size_t stackMapped;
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

// A stack of size bytes (a multiple of page) below a guard page, as the C library would map it;
// MAP_FAILED when there is no room. The C library keeps the stacks of threads that ended for its
// next ones, tens of MiB of them, so that a process that gave its threads up would still have
// their address space taken: under `ulimit -v` the one thread left could not map its files. A
// stack of our own goes back as its thread is waited for.
void* MapStack(std::size_t size, std::size_t page) {
    void* stack = mmap(nullptr, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) return MAP_FAILED;
    // Stacks grow down: the guard is the lowest page.
    if (mprotect(stack, page, PROT_NONE) != 0) {
        munmap(stack, size + page);
        return MAP_FAILED;
    }
    return stack;
}

// The sanitizers keep room of their own on each thread's stack and size the C library's stacks
// for it; a stack mapped here is of the size asked for alone, too small for them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kOwnStacks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kOwnStacks = false;
#else
constexpr bool kOwnStacks = true;
#endif
#else
constexpr bool kOwnStacks = true;
#endif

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
    // The stack's size, rounded up to the page size and no less than the C library's least; the
    // C library's default when none is given.
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::size_t size = stackSize;
    if (size == 0) pthread_attr_getstacksize(&attributes, &size);
    size = (size + page - 1) / page * page;
    // A long since glibc 2.34, where it is sysconf's answer.
    const auto least = static_cast<std::size_t>(PTHREAD_STACK_MIN);
    if (size < least) size = least;
    auto* handle = static_cast<ThreadHandle*>(std::malloc(sizeof(ThreadHandle)));
    auto* start = static_cast<ThreadStart*>(std::malloc(sizeof(ThreadStart)));
    void* stack = nullptr;
    if (handle != nullptr && start != nullptr && kOwnStacks) stack = MapStack(size, page);
    if (handle == nullptr || start == nullptr || stack == MAP_FAILED) {
        std::free(handle);
        std::free(start);
        pthread_attr_destroy(&attributes);
        return FailToStart(ENOMEM);
    }
    const int set = stack != nullptr ? pthread_attr_setstack(&attributes, static_cast<char*>(stack) + page, size)
                                     : pthread_attr_setstacksize(&attributes, size);
    if (set != 0) {
        if (stack != nullptr) munmap(stack, size + page);
        std::free(handle);
        std::free(start);
        pthread_attr_destroy(&attributes);
        return FailToStart(EINVAL);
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
        if (stack != nullptr) munmap(stack, size + page);
        std::free(handle);
        std::free(start);
        return FailToStart(error);
    }
    *handle = ThreadHandle{HandleKind::Thread, thread, false, stack, size + page};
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
    if (thread->stack != nullptr) munmap(thread->stack, thread->stackMapped);
    return WAIT_OBJECT_0;
}

bool IsThreadHandle(HANDLE handle) { return IsHandleOf(handle, HandleKind::Thread); }

BOOL CloseThreadHandle(HANDLE handle) {
    auto* thread = static_cast<ThreadHandle*>(handle);
    // A thread let go unwaited may still run on its stack: that stays mapped.
    if (!thread->joined) pthread_detach(thread->thread);
    thread->kind = HandleKind{};
    std::free(thread);
    return TRUE;
}
