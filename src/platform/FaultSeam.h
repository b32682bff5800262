// Failures the machine seldom produces, made on demand by the fault-injection tests.
//
// The libraries ask FaultInjected before each such call. The tool links FaultSeam.cpp's answer,
// always false; the fault tests link the same libraries with a definition of their own, which the
// linker then takes instead (FaultSeam.cpp is alone in its object file, so nothing else pulls it in).
#pragma once

enum class FaultPoint {
    Allocation,  // HeapAllocate, HeapReallocate and the creation of the four working objects
    SystemTime,  // FileTimeToSystemTime
    SearchNames, // the POSIX directory search's table of names
    RingSubmission, // each submission of the POSIX layer's io_uring batch
    MapView,     // MapViewOfFile, failing as for want of address space
    EntryTypes,  // each entry a tree's POSIX directory search reads: its type unknown
                 // (DT_UNKNOWN), as some file systems give none
    Count,       // not a point: how many there are
};
constexpr int kFaultPoints = static_cast<int>(FaultPoint::Count);

// True when this call is to fail.
bool FaultInjected(FaultPoint point);
