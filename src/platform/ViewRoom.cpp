#include "platform/ViewSpan.h"

#if defined(_WIN32) && !defined(_WIN64)
// A quarter of the 2 GiB a 32-bit process has, beside the program, its heap and the threads'
// stacks: eight views of the program's 64 MiB span, where one view alone may take about 550 MiB.
std::uint64_t ViewRoom() { return std::uint64_t{512} << 20; }
#else
std::uint64_t ViewRoom() { return UINT64_MAX; }
#endif

#if defined(_WIN32)
// Sixteen windows a view: 1 MiB a lane, within the 32-bit build's room for every worker's lanes.
std::uint64_t WindowedViewSpan() { return std::uint64_t{1} << 20; }
#else
std::uint64_t WindowedViewSpan() { return std::uint64_t{64} << 10; }
#endif
