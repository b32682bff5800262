#include "fileaccess/MappedFile.h"

#include <cstdint>

#include "fileaccess/ReportLastError.h"
#include "platform/FaultSeam.h"
#include "platform/PathFault.h"
#include "platform/ResourceShortage.h"
#include "platform/ViewGuard.h"
#include "platform/ViewSpan.h"

namespace {

// The smallest view tried once address space runs short: Windows' allocation granularity, a
// multiple of every page size. A file that cannot have even that is left out as a shortage.
constexpr std::uint64_t kSmallestView = 64 * 1024;

// MapViewOfFile, which the fault-injection build can make fail as for want of address space.
LPVOID MapView(HANDLE mapping, std::uint64_t offset, std::size_t length) {
    if (FaultInjected(FaultPoint::MapView)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return MapViewOfFile(mapping, FILE_MAP_READ, static_cast<DWORD>(offset >> 32), static_cast<DWORD>(offset),
                         length);
}

}  // namespace

MappedFile::MappedFile() : MappedFile(ViewSpan()) {}

MappedFile::MappedFile(std::uint64_t span)
    : file(nullptr), mapping(nullptr), sizeHigh(0), sizeLow(0), view(nullptr), shortOfResources(false),
      keepErrors(false), error(0), span(span), viewLimit(span), viewOffset(0), viewSize(0),
      readAgain(false) {}

MappedFile::~MappedFile() { Close(); }

bool MappedFile::Open(const char* name) {
    Close();
    file = OpenForReading(name, keepErrors, shortOfResources, error);
    if (file == INVALID_HANDLE_VALUE) return false;
    viewLimit = span;
    readAgain = false;
    return MapOpened();
}

HANDLE MappedFile::OpenForReading(const char* name, bool keepErrors, bool& shortOfResources, DWORD& error) {
    const HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    shortOfResources = false;
    error = 0;
    if (file == INVALID_HANDLE_VALUE) OpenFailed(keepErrors, shortOfResources, error);
    return file;
}

void MappedFile::OpenFailed(bool keepErrors, bool& shortOfResources, DWORD& error) {
    // Missing or forbidden files are left out silently; not so one the machine could not open,
    // nor one whose path the open call refuses.
    error = GetLastError();
    shortOfResources = IsResourceShortage(error);
    if ((shortOfResources || IsPathFault(error)) && !keepErrors) ReportLastError();
}

bool MappedFile::Adopt(HANDLE opened) {
    Close();
    file = opened;
    shortOfResources = false;
    error = 0;
    viewLimit = span;
    readAgain = false;
    return MapOpened();
}

bool MappedFile::MapOpened() {
    sizeHigh = 0;
    sizeLow = GetFileSize(file, &sizeHigh);
    mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, sizeHigh, sizeLow, nullptr);
    // Described once it can be mapped, so that what cannot be (a FIFO, an empty file) is
    // reported as before; still ahead of every byte of the views to come.
    if (mapping == nullptr || !FileStateBefore(file, before)) {
        Fail();
        return false;
    }
    return MapViewAt(0);
}

void MappedFile::Fail(bool report) {
    error = GetLastError();
    shortOfResources = IsResourceShortage(error);
    if (report && !keepErrors) ReportLastError();
}

bool MappedFile::MapViewAt(std::uint64_t offset) {
    const std::uint64_t size = (std::uint64_t{sizeHigh} << 32) | sizeLow;
    // A rest of at most the view limit is mapped whole: length 0 asks for all of it, as the whole
    // file was always asked for.
    const std::uint64_t rest = size > offset ? size - offset : 0;
    std::size_t length;
    for (;;) {
        length = rest <= viewLimit ? 0 : static_cast<std::size_t>(viewLimit);
        view = MapView(mapping, offset, length);
        if (view != nullptr) break;
        // Out of address space (a 32-bit process, or ulimit -v): the views-in-turn road reads
        // the file in smaller pieces just as well. Halved, on the granularity, down to the least.
        const std::uint64_t tried = rest < viewLimit ? rest : viewLimit;
        if (!IsResourceShortage(GetLastError()) || tried <= kSmallestView) {
            Fail();
            return false;
        }
        viewLimit = tried / 2 / kSmallestView * kSmallestView;
        if (viewLimit < kSmallestView) viewLimit = kSmallestView;
    }
    viewOffset = offset;
    viewSize = length != 0 ? length : static_cast<std::size_t>(rest);
    return true;
}

bool MappedFile::ReadView(void (*read)(void*), void* context) {
    if (ReadViewGuarded(view, ViewSize(), read, context)) return true;
    Fail();
    return false;
}

bool MappedFile::HasNextView() const {
    return view != nullptr && viewOffset + viewSize < Size();
}

bool MappedFile::NextView() {
    if (!HasNextView()) return false;
    if (!UnmapViewOfFile(view)) {
        Fail();
        return false;
    }
    view = nullptr;
    return MapViewAt(viewOffset + viewSize);
}

MappedFile::Verdict MappedFile::FinishRead() {
    FileState now;
    if (!FileStateNow(file, now)) {
        Fail();
        return Verdict::Failed;
    }
    if (now == before && now.size == Size()) return Verdict::Unchanged;
    // Changed while read: a writer between two states, most likely done by now. Once more, from
    // a new description; a file that changes again is left out rather than read without end.
    if (readAgain) {
        SetLastError(FileChangedError());
        Fail();
        return Verdict::Failed;
    }
    readAgain = true;
    if (!Unmap() || !RenewFileState(file)) {
        Fail();
        return Verdict::Failed;
    }
    return MapOpened() ? Verdict::ReadAgain : Verdict::Failed;
}

FileSize MappedFile::Size() const {
    if (mapping == nullptr) return 0;
    return (std::uint64_t{sizeHigh} << 32) | sizeLow;
}

bool MappedFile::Unmap() {
    if (view != nullptr) {
        if (!UnmapViewOfFile(view)) return false;
        view = nullptr;
    }
    if (mapping != nullptr) {
        if (!CloseHandle(mapping)) return false;
        mapping = nullptr;
    }
    return true;
}

bool MappedFile::Close() {
    if (!Unmap()) {
        ReportLastError();
        return false;
    }
    if (file == INVALID_HANDLE_VALUE) file = nullptr;
    if (file != nullptr) {
        if (!CloseHandle(file)) {
            ReportLastError();
            return false;
        }
        file = nullptr;
    }
    return true;
}
