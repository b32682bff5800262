#include <sys/resource.h>

#include "platform/ErrnoKeeper.h"
#include "platform/ResourceShortage.h"

std::uint64_t OpenFilesAllowed() {
    ErrnoKeeper keep;
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::uint64_t{1} << 24;
    return limit.rlim_cur;
}
