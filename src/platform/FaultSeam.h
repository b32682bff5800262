// Failures the machine seldom produces, made on demand by the fault-injection test build.
//
// Only a copy of the core library compiled with VORSUM_FAULT_INJECTION asks the test whether a
// call is to fail; in every other build each point is the constant false and costs nothing.
#pragma once

enum class FaultPoint {
    Allocation,  // HeapAllocate and the creation of the four working objects
    SystemTime,  // FileTimeToSystemTime
};

#if defined(VORSUM_FAULT_INJECTION)
// Defined by the fault test: true when this call is to fail.
bool FaultInjected(FaultPoint point);
#else
constexpr bool FaultInjected(FaultPoint) { return false; }
#endif
