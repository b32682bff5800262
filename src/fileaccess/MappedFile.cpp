#include "fileaccess/MappedFile.h"

#include <cstdint>

#include "fileaccess/ReportLastError.h"
#include "platform/PathFault.h"
#include "platform/ResourceShortage.h"
#include "platform/ViewGuard.h"
#include "platform/ViewSpan.h"

MappedFile::MappedFile() : MappedFile(ViewSpan()) {}

MappedFile::MappedFile(std::uint64_t span)
    : file(nullptr), mapping(nullptr), sizeHigh(0), sizeLow(0), view(nullptr), shortOfResources(false),
      span(span), viewOffset(0), viewSize(0) {}

MappedFile::~MappedFile() { Close(); }

bool MappedFile::Open(const char* name) {
    Close();
    file = OpenForReading(name, shortOfResources);
    if (file == INVALID_HANDLE_VALUE) return false;
    return MapOpened();
}

HANDLE MappedFile::OpenForReading(const char* name, bool& shortOfResources) {
    const HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    shortOfResources = false;
    if (file == INVALID_HANDLE_VALUE) {
        // Missing or forbidden files are left out silently; not so one the machine could not open,
        // nor one whose path the open call refuses.
        const DWORD error = GetLastError();
        shortOfResources = IsResourceShortage(error);
        if (shortOfResources || IsPathFault(error)) ReportLastError();
    }
    return file;
}

bool MappedFile::Adopt(HANDLE opened) {
    Close();
    file = opened;
    shortOfResources = false;
    return MapOpened();
}

bool MappedFile::MapOpened() {
    sizeHigh = 0;
    sizeLow = GetFileSize(file, &sizeHigh);
    mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, sizeHigh, sizeLow, nullptr);
    if (mapping == nullptr) {
        ReportLastError();
        return false;
    }
    return MapViewAt(0);
}

bool MappedFile::MapViewAt(std::uint64_t offset) {
    const std::uint64_t size = (std::uint64_t{sizeHigh} << 32) | sizeLow;
    // A rest of at most span bytes is mapped whole: length 0 asks for all of it, as the whole
    // file was always asked for.
    const std::uint64_t rest = size > offset ? size - offset : 0;
    const std::size_t length = rest <= span ? 0 : static_cast<std::size_t>(span);
    view = MapViewOfFile(mapping, FILE_MAP_READ, static_cast<DWORD>(offset >> 32),
                         static_cast<DWORD>(offset), length);
    if (view == nullptr) {
        ReportLastError();
        return false;
    }
    viewOffset = offset;
    viewSize = length != 0 ? length : static_cast<std::size_t>(rest);
    return true;
}

bool MappedFile::ReadView(void (*read)(void*), void* context) {
    if (ReadViewGuarded(view, ViewSize(), read, context)) return true;
    ReportLastError();
    return false;
}

bool MappedFile::HasNextView() const {
    return view != nullptr && viewOffset + viewSize < Size();
}

bool MappedFile::NextView() {
    if (!HasNextView()) return false;
    if (!UnmapViewOfFile(view)) {
        ReportLastError();
        return false;
    }
    view = nullptr;
    return MapViewAt(viewOffset + viewSize);
}

FileSize MappedFile::Size() const {
    if (mapping == nullptr) return 0;
    return (std::uint64_t{sizeHigh} << 32) | sizeLow;
}

bool MappedFile::Close() {
    if (view != nullptr) {
        if (!UnmapViewOfFile(view)) {
            ReportLastError();
            return false;
        }
        view = nullptr;
    }
    if (mapping != nullptr) {
        if (!CloseHandle(mapping)) {
            ReportLastError();
            return false;
        }
        mapping = nullptr;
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
