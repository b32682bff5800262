// One listed file: what the walk and the digest found, owned by the FileList once added.
#pragma once

#include <cstdint>

#include "platform/win32.h"

#if defined(_WIN32)
// The 32-bit program maps nothing of 2 GiB or more, so the low word is the whole size.
using FileSize = DWORD;
#else
// Files over 4 GiB are mapped, digested and listed whole.
using FileSize = std::uint64_t;
#endif

struct FileRecord {
    FileSize size;          // bytes, as mapped and digested
    FILETIME lastWrite;     // UTC, as enumerated
    char digestText[41];    // 40 uppercase hex digits and NUL
    char name[MAX_PATH];    // bare name as enumerated, NUL-terminated
};
