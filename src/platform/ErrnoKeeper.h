// errno as the caller left it, given back at the end of a scope on every path: Win32 calls leave
// errno alone, and so do the POSIX layer's calls, the heap and the error reporter (glibc's malloc
// and perror can change it), so that every report names the errno the run started with.
#pragma once

#include <cerrno>

class ErrnoKeeper {
public:
    ErrnoKeeper() : saved(errno) {}
    ~ErrnoKeeper() { errno = saved; }
    ErrnoKeeper(const ErrnoKeeper&) = delete;
    ErrnoKeeper& operator=(const ErrnoKeeper&) = delete;

private:
    // volatile: clang takes malloc to leave errno alone and would drop the restore after it as a
    // dead store, leaving malloc's ENOMEM in the report of a file left out for want of memory.
    volatile int saved;
};
