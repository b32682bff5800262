// Where the layer reads what the kernel says of block devices (posix/DeviceSysfs.h).
//
// The tool links SysfsRoot.cpp's answer, always "/sys"; a test links a definition of its own,
// which the linker then takes instead (SysfsRoot.cpp is alone in its object file, so nothing else
// pulls it in), and points it at a tree of its own making.
#pragma once

// The sysfs mount, without a trailing slash.
const char* SysfsRoot();
