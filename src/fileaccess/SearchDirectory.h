// One directory of a tree's walk (FileFinder, a pattern whose last directory is "**"): its search,
// its path below the tree's top, shared by every entry found in it, and how many of those are
// still on their way through the walk. Its search stays open until the last of them is done with:
// whoever opens them does so by their place in it.
//
// Owner: the FileFinder that made it; the walk's thread alone reads and counts it. Other threads
// use only search, to open entries by their place, while the directory is held.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32.h"

struct SearchDirectory {
    HANDLE search = INVALID_HANDLE_VALUE;
    // The directory it was found in, while it is searched: the way back up, and the directories a
    // bind mount could lead back to.
    SearchDirectory* parent = nullptr;
    // The system's identity of the directory, when it can tell one.
    bool identified = false;
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    // Its search has yielded its last entry.
    bool passed = false;
    // Entries of it still on their way through the walk.
    int held = 0;
    // Every directory the finder holds, for giving them all back.
    SearchDirectory* previousLive = nullptr;
    SearchDirectory* nextLive = nullptr;
    // Below the top, each component followed by '/'; empty for the top itself.
    std::size_t length = 0;
    char path[MAX_PATH] = {};
};
