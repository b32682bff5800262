// CRITICAL_SECTION and CONDITION_VARIABLE over a pthread mutex and condition variable, held in the
// records' room. The condition variable's clock is the monotonic one, so a wait is not stretched
// or cut by a change of the wall clock.
#include <pthread.h>
#include <time.h>

#include <cerrno>
#include <new>

#include "platform/ErrnoKeeper.h"
#include "platform/win32.h"

namespace {

static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION::opaque));
static_assert(alignof(pthread_mutex_t) <= alignof(CRITICAL_SECTION));
static_assert(sizeof(pthread_cond_t) <= sizeof(CONDITION_VARIABLE::opaque));
static_assert(alignof(pthread_cond_t) <= alignof(CONDITION_VARIABLE));

pthread_mutex_t* MutexOf(LPCRITICAL_SECTION section) {
    return std::launder(reinterpret_cast<pthread_mutex_t*>(section->opaque));
}

pthread_cond_t* ConditionOf(PCONDITION_VARIABLE variable) {
    return std::launder(reinterpret_cast<pthread_cond_t*>(variable->opaque));
}

}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION section) {
    ErrnoKeeper keep;
    pthread_mutex_init(new (section->opaque) pthread_mutex_t, nullptr);
}

void DeleteCriticalSection(LPCRITICAL_SECTION section) {
    ErrnoKeeper keep;
    pthread_mutex_destroy(MutexOf(section));
}

void EnterCriticalSection(LPCRITICAL_SECTION section) {
    ErrnoKeeper keep;
    pthread_mutex_lock(MutexOf(section));
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) {
    ErrnoKeeper keep;
    pthread_mutex_unlock(MutexOf(section));
}

void InitializeConditionVariable(PCONDITION_VARIABLE variable) {
    ErrnoKeeper keep;
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(new (variable->opaque) pthread_cond_t, &attributes);
    pthread_condattr_destroy(&attributes);
}

BOOL SleepConditionVariableCS(PCONDITION_VARIABLE variable, LPCRITICAL_SECTION section, DWORD milliseconds) {
    ErrnoKeeper keep;
    if (milliseconds == INFINITE) {
        pthread_cond_wait(ConditionOf(variable), MutexOf(section));
        return TRUE;
    }
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += static_cast<time_t>(milliseconds / 1000);
    until.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    }
    const int error = pthread_cond_timedwait(ConditionOf(variable), MutexOf(section), &until);
    if (error == 0) return TRUE;
    SetLastError(static_cast<DWORD>(error));
    return FALSE;
}

void WakeConditionVariable(PCONDITION_VARIABLE variable) {
    ErrnoKeeper keep;
    pthread_cond_signal(ConditionOf(variable));
}

void WakeAllConditionVariable(PCONDITION_VARIABLE variable) {
    ErrnoKeeper keep;
    pthread_cond_broadcast(ConditionOf(variable));
}
