// The guard over in-page errors and access violations: a vectored exception handler around the
// read. For a fault inside the view the handler does not jump out; it lets the exception dispatch
// finish and resumes the thread in LeaveRead, which jumps back to the guard from ordinary code.
//
// Jumping straight out of the handler would skip the dispatcher's bookkeeping: Wine 8 then keeps
// the handler registered after RemoveVectoredExceptionHandler and calls it for every later
// exception. Resuming through the context, the dispatch ends as it does for any handled exception.
//
// The jump back is GCC's own setjmp pair, which restores registers and nothing more: the 64-bit
// runtime's longjmp unwinds frame by frame, and LeaveRead, entered by a changed context rather than
// a call, has no caller frame to unwind through.
#include "platform/ViewGuard.h"

#include "platform/ViewReadHook.h"
#include "platform/win32.h"

#if !defined(__i386__) && !defined(__x86_64__)
#error "The view guard resumes x86 code: the registers it sets are those of x86 and x86-64."
#endif

namespace {

// The guarded read of this thread: the handler runs on the thread that faulted, so each thread
// reads its own views under the one handler.
struct ThreadGuard {
    void* jump[5];
    ULONG_PTR begin;
    ULONG_PTR end;  // 0 while the thread reads no view
    // The status an in-page error carries (the failed read behind the page); 0 for none.
    NTSTATUS status;
};
thread_local ThreadGuard threadGuard;

// Runs in place of the faulting instruction once the dispatch is over; the frames of the read
// between here and the guard are abandoned, as ReadViewGuarded's contract allows.
[[noreturn]] void LeaveRead() { __builtin_longjmp(threadGuard.jump, 1); }

LONG CALLBACK OnException(EXCEPTION_POINTERS* pointers) {
    const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    const DWORD code = record->ExceptionCode;
    // Both carry the address that could not be read as their second parameter. Wine raises an
    // access violation for a page of a file that a host process has cut short.
    if ((code != EXCEPTION_IN_PAGE_ERROR && code != EXCEPTION_ACCESS_VIOLATION) ||
        record->NumberParameters < 2)
        return EXCEPTION_CONTINUE_SEARCH;
    const ULONG_PTR address = record->ExceptionInformation[1];
    ThreadGuard& guard = threadGuard;
    if (address < guard.begin || address >= guard.end) return EXCEPTION_CONTINUE_SEARCH;

    guard.status = code == EXCEPTION_IN_PAGE_ERROR && record->NumberParameters >= 3
                       ? static_cast<NTSTATUS>(record->ExceptionInformation[2])
                       : 0;
    CONTEXT* context = pointers->ContextRecord;
    // Below the faulting frame, aligned as after a call. Nothing there is used again.
#if defined(__x86_64__)
    context->Rip = reinterpret_cast<DWORD64>(&LeaveRead);
    context->Rsp = (context->Rsp & ~DWORD64{15}) - 8;
#else
    context->Eip = reinterpret_cast<DWORD>(&LeaveRead);
    context->Esp = (context->Esp & ~DWORD{15}) - 4;
#endif
    return EXCEPTION_CONTINUE_EXECUTION;
}

// The error for a view that could not be read: the failed read's own, as ReadFile would report
// it (a network name gone, a device not ready), or a read fault when the fault carries none.
DWORD ReadFaultError(NTSTATUS status) {
    if (status == 0) return ERROR_READ_FAULT;
    const ULONG error = RtlNtStatusToDosError(status);
    // ERROR_MR_MID_NOT_FOUND: the status has no Win32 error. A status of an application's own
    // comes back unchanged, and is no Win32 error either (those fit in 16 bits).
    if (error == ERROR_SUCCESS || error == ERROR_MR_MID_NOT_FOUND || error > 0xFFFF)
        return ERROR_READ_FAULT;
    return error;
}

}  // namespace

bool ReadViewGuarded(const void* view, std::size_t length, void (*read)(void*), void* context) {
    // First in line, before any handler of the runtime's; once for the process, by whichever
    // thread reads a view first, and never removed.
    static const PVOID handler = AddVectoredExceptionHandler(1, OnException);
    if (handler == nullptr) {
        // Without the guard the read could kill the run; leave this file out instead.
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }

    ThreadGuard& guard = threadGuard;
    guard.status = 0;
    // volatile: read again after the longjmp back into this frame.
    volatile bool completed = false;
    if (__builtin_setjmp(guard.jump) == 0) {
        guard.begin = reinterpret_cast<ULONG_PTR>(view);
        guard.end = guard.begin + length;
        BeforeViewRead(view, length);
        read(context);
        completed = true;
    }
    guard.end = 0;
    guard.begin = 0;
    if (!completed) SetLastError(ReadFaultError(guard.status));
    return completed;
}
