// What the walk tells a caller that wants to know of every entry it matched (vorcheck).
#pragma once

#include "platform/win32.h"

// What the walk tells a caller that wants to know of every entry it matched, not only of those it
// filed: each is told once, in the walk's order, on the walk's own thread, as it is done with.
class WalkObserver {
public:
    virtual ~WalkObserver() = default;
    // entry matched the pattern and is not in the list: a directory (error 0), or a file that
    // could not be opened, mapped or read, an empty one among them (error: the system's code, not
    // reported by the walk). False when the observer cannot keep it: the walk is then not whole.
    virtual bool LeftOut(const WIN32_FIND_DATAA& entry, DWORD error) = 0;
    // A tree's directory at name (its path below the top) could not be searched, for error
    // (reported by the walk): none of its files were found. False as LeftOut.
    virtual bool Unread(const char* name, DWORD error) {
        (void)name;
        (void)error;
        return true;
    }
};
