#include "platform/StandardInput.h"

// POSIX has no text mode.
void ReadStandardInputAsBytes() {}
