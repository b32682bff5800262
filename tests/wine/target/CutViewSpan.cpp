// The cut-test build's span: 1 MiB (sixteen times Windows' allocation granularity), so that a file
// of a few MiB is read through views in turn and a later view can be cut under the program.
#include "platform/ViewSpan.h"

std::uint64_t ViewSpan() { return std::uint64_t{1} << 20; }
