// The tool's sysfs: the system's own. Keep this file to this one definition, so that a test's own
// SysfsRoot replaces it at link time.
#include "platform/posix/SysfsRoot.h"

const char* SysfsRoot() { return "/sys"; }
