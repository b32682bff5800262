// The progress probe's span: 32 MiB, so that a large file is read through views in turn natively
// too, each view read moving the probe's clock, while the tests' files of a few MiB take one view.
#include "platform/ViewSpan.h"

std::uint64_t ViewSpan() { return std::uint64_t{32} << 20; }
