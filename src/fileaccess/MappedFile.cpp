#include "fileaccess/MappedFile.h"

#include <cstdint>

#include "fileaccess/ReportLastError.h"
#include "platform/ResourceShortage.h"
#include "platform/ViewGuard.h"

MappedFile::MappedFile()
    : file(nullptr), mapping(nullptr), sizeHigh(0), sizeLow(0), view(nullptr), shortOfResources(false) {}

MappedFile::~MappedFile() { Close(); }

bool MappedFile::Open(const char* name) {
    Close();
    file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // Missing or forbidden files are left out silently; not so one the machine could not open.
        shortOfResources = IsResourceShortage(GetLastError());
        if (shortOfResources) ReportLastError();
        return false;
    }
    shortOfResources = false;
    sizeHigh = 0;
    sizeLow = GetFileSize(file, &sizeHigh);
    mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, sizeHigh, sizeLow, nullptr);
    if (mapping == nullptr) {
        ReportLastError();
        return false;
    }
    view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    if (view == nullptr) {
        ReportLastError();
        return false;
    }
    return true;
}

bool MappedFile::ReadView(void (*read)(void*), void* context) {
    if (ReadViewGuarded(view, static_cast<std::size_t>(Size()), read, context)) return true;
    ReportLastError();
    return false;
}

FileSize MappedFile::Size() const {
    if (view == nullptr) return 0;
    return static_cast<FileSize>((std::uint64_t{sizeHigh} << 32) | sizeLow);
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
