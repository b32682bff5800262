#include "check/LeftOutEntries.h"

#include <cstring>

#include "check/CheckReport.h"
#include "collections/Heap.h"
#include "fileaccess/ReportLastError.h"
#include "platform/NameOrder.h"
#include "platform/ResourceShortage.h"

// Few entries are left out, as a rule; the list grows as the file list does.
LeftOutEntries::LeftOutEntries() : SortedPtrArray(16, 512, true, false), unread(0, 16, true) {}

LeftOutEntries::~LeftOutEntries() = default;

bool LeftOutEntries::Unread(const char* name, DWORD error) {
    auto* kept = static_cast<LeftOutEntry*>(HeapAllocate(sizeof(LeftOutEntry)));
    if (kept == nullptr) {
        ReportNoMemory();
        return false;
    }
    kept->error = error;
    kept->directory = true;
    kept->reported = false;
    kept->size = 0;
    std::strcpy(kept->name, name);
    if (unread.Add(kept) >= 0) return true;
    HeapRelease(kept);
    ReportNoMemory();
    return false;
}

bool LeftOutEntries::UnreadAbove(const char* name, DWORD& error) const {
    for (int i = 0; i < unread.Count(); ++i) {
        const auto* directory = static_cast<const LeftOutEntry*>(unread.GetAt(i));
        const std::size_t length = std::strlen(directory->name);
        if (std::strncmp(name, directory->name, length) == 0 && name[length] == '/') {
            error = directory->error;
            return true;
        }
    }
    return false;
}

bool LeftOutEntries::LeftOut(const WIN32_FIND_DATAA& entry, DWORD error) {
    const bool directory = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // A directory's own entries name no file a listing could hold.
    if (directory && (std::strcmp(entry.cFileName, ".") == 0 || std::strcmp(entry.cFileName, "..") == 0)) return true;
    const bool shortage = !directory && IsResourceShortage(error);
    if (shortage) ReportFileError(entry.cFileName, error);
    auto* kept = static_cast<LeftOutEntry*>(HeapAllocate(sizeof(LeftOutEntry)));
    if (kept == nullptr) {
        ReportNoMemory();
        return false;
    }
    kept->error = directory ? 0 : error;
    kept->directory = directory;
    kept->reported = shortage;
    // The high half is widened before the shift, which would be undefined on 32 bits: high 1 and
    // low 5 give 4294967301.
    kept->size = (FileSize{entry.nFileSizeHigh} << 32) | entry.nFileSizeLow;
    std::memcpy(kept->name, entry.cFileName, sizeof kept->name);
    // A negative result means the array did not take the record, so it is still ours to release.
    if (Add(kept) >= 0) return true;
    HeapRelease(kept);
    ReportNoMemory();
    return false;
}

int LeftOutEntries::Compare(const void* keyA, const void* keyB) {
    return ComparePaths(static_cast<const LeftOutEntry*>(keyA)->name, static_cast<const LeftOutEntry*>(keyB)->name);
}
