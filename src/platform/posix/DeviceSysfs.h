// What sysfs says of a block device: whether it rotates, by its queue's rotational flag, or, for a
// partition, which has no queue of its own, by its disk's.
//
// Owner: none; no state. Any thread may call it at any time.
#pragma once

#include "platform/DeviceHint.h"

// The seek hint of block device major:minor as the sysfs tree at root tells it: "1" Seeks, "0"
// NoSeek; Unknown when the flag is missing, unreadable or anything else.
SeekHint SysfsSeekHint(const char* root, unsigned major, unsigned minor);
