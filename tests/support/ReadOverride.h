// Root without the capabilities that let it read any file (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH):
// permission bits then bind it as they bind any other user, while it stays the owner of what it
// made, so its own checkout and build stay reachable even under a 0700 directory such as /root.
#pragma once

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

// Drops both capabilities from this process's effective, permitted and inheritable sets and, for
// root, from its bounding set too, since root's sets are filled again from the bounding set at
// every exec. Only system calls: fit for a child between fork and exec. False, with errno set,
// when the system refuses.
inline bool DropReadOverride() {
    const int capabilities[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH};
    if (geteuid() == 0) {
        for (int capability : capabilities) {
            if (prctl(PR_CAPBSET_READ, capability, 0, 0, 0) == 1 &&
                prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0)
                return false;
        }
    }
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, sets) != 0) return false;
    for (int capability : capabilities) {
        __user_cap_data_struct& set = sets[CAP_TO_INDEX(capability)];
        set.effective &= ~CAP_TO_MASK(capability);
        set.permitted &= ~CAP_TO_MASK(capability);
        set.inheritable &= ~CAP_TO_MASK(capability);
    }
    return syscall(SYS_capset, &header, sets) == 0;
}
