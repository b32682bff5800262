// One file opened read-only and mapped whole, for the digest to read as one byte range.
#pragma once

#include "platform/FileSize.h"
#include "platform/win32.h"

class MappedFile {
public:
    MappedFile();
    virtual ~MappedFile();

    // Opens and maps all of name. False, silently, when it cannot be opened for its own reasons
    // (missing, forbidden); false after reporting the system's error when it cannot be opened for
    // want of memory or descriptors, or opens but cannot be mapped (an empty file among those).
    bool Open(const char* name);
    // Runs read(context), which reads the view and nothing else that can fault, under the view
    // guard (platform/ViewGuard.h). False after reporting the system's error when a page of the
    // view could not be read (a file cut short by another process, a share or a medium gone).
    bool ReadView(void (*read)(void*), void* context);
    // First byte of the view; null when nothing is mapped.
    const unsigned char* View() const { return static_cast<const unsigned char*>(view); }
    // Bytes in the view, as the open file reported them.
    FileSize Size() const;
    // The last Open failed to open the file for want of memory or descriptors, not for the file's
    // own reasons (missing, forbidden); the last error says which, and it has been reported.
    bool ShortOfResources() const { return shortOfResources; }
    // Releases view, mapping and file in that order; false after reporting the first release that
    // fails. True when nothing was open.
    bool Close();

private:
    HANDLE file;
    HANDLE mapping;
    DWORD sizeHigh;
    DWORD sizeLow;
    LPVOID view;
    bool shortOfResources;
};
