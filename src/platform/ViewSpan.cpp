// Alone in its object file, so that a test build's own ViewSpan takes its place.
#include "platform/ViewSpan.h"

#if defined(_WIN32) && !defined(_WIN64)
// A 32-bit process has no free range for a view of more than a few hundred MiB (under Wine about
// 550 MiB). Measured under Wine over a 700 MiB file (bench/README.md): from 4 MiB to 256 MiB the
// span changes nothing above the noise; 64 MiB keeps views few and well inside the limit.
std::uint64_t ViewSpan() { return std::uint64_t{64} << 20; }
#else
// A 64-bit address space holds any file in one view.
std::uint64_t ViewSpan() { return UINT64_MAX; }
#endif
