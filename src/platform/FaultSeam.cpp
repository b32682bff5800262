// The tool's side of the fault seam: nothing is ever injected. Keep this file to this one
// definition, so that a test's own FaultInjected replaces it at link time.
#include "platform/FaultSeam.h"

bool FaultInjected(FaultPoint) { return false; }
