// One listed file: what the walk and the digest found, owned by the FileList once added.
#pragma once

#include "platform/FileSize.h"
#include "platform/win32.h"

struct FileRecord {
    FileSize size;          // bytes, as mapped and digested
    FILETIME lastWrite;     // UTC, as enumerated
    char digestText[41];    // 40 uppercase hex digits and NUL: the engine's kDigestTextSize
    char name[MAX_PATH];    // bare name as enumerated, NUL-terminated
};
