// One file opened read-only and mapped, for the digest to read as byte ranges: the whole file in
// one view where it fits the platform's span, else through views in turn, one at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/FileChange.h"
#include "platform/FileSize.h"
#include "platform/win32.h"

class MappedFile {
public:
    // Views of at most the platform's span (platform/ViewSpan.h).
    MappedFile();
    // Views of at most span bytes, a multiple of the allocation granularity.
    explicit MappedFile(std::uint64_t span);
    virtual ~MappedFile();

    // Opens name and maps its first view. False, silently, when it cannot be opened for its own
    // reasons (missing, forbidden); false after reporting the system's error when it cannot be
    // opened for want of memory or descriptors or for its path (too long, a name the system
    // refuses), or opens but cannot be mapped (an empty file among those).
    bool Open(const char* name);
    // With keep set, no failure is reported: each is only kept in Error(), for a caller that
    // reports it in its own words, with the file's name.
    void KeepErrors(bool keep) { keepErrors = keep; }
    // The system's code for the last failure to open, map or read; 0 after a success.
    DWORD Error() const { return error; }
    // Open's first step alone, on any thread: the file's handle, or INVALID_HANDLE_VALUE with the
    // system's code in error and shortOfResources telling what ShortOfResources would; reported
    // as Open reports it unless keepErrors.
    static HANDLE OpenForReading(const char* name, bool keepErrors, bool& shortOfResources, DWORD& error);
    // What OpenForReading makes of a failed open, whose last error says why: kept in error,
    // counted as a shortage or not, reported unless keepErrors.
    static void OpenFailed(bool keepErrors, bool& shortOfResources, DWORD& error);
    // The rest of Open for file, a handle OpenForReading gave, on this object's thread: the
    // handle is this object's from now on, mapped or not.
    bool Adopt(HANDLE file);
    // Runs read(context), which reads the current view and nothing else that can fault, under the
    // view guard (platform/ViewGuard.h). False after reporting the system's error when a page of
    // the view could not be read (a file cut short by another process, a share or a medium gone).
    bool ReadView(void (*read)(void*), void* context);
    // True when bytes of the file follow the current view.
    bool HasNextView() const;
    // Replaces the current view by the one that follows it. False, with nothing reported, when
    // there is none; false after reporting the system's error when it cannot be mapped.
    bool NextView();
    // First byte of the current view; null when nothing is mapped.
    const unsigned char* View() const { return static_cast<const unsigned char*>(view); }
    // Bytes in the current view.
    std::size_t ViewSize() const { return view == nullptr ? 0 : viewSize; }
    // What FinishRead makes of the file once its last view is read.
    enum class Verdict {
        Unchanged,  // as it was before its first byte was read: the bytes read stand
        ReadAgain,  // it changed; mapped again from its start, to be read once more from View()
        Failed,     // it changed again, or could not be described or mapped again (reported)
    };
    // After the last view was read: whether the file, by its open handle, is still as it was
    // before its first byte was read (size and change time; platform/FileChange.h). The first
    // change is read once more; a second one fails as a file cut short does (EIO natively,
    // ERROR_READ_FAULT on Windows), reported unless errors are kept.
    Verdict FinishRead();
    // Bytes in the file, as the open file reported them; 0 while no mapping of it is held.
    FileSize Size() const;
    // The file's last failure (to open it, or to map a view of it even a small one) was for want
    // of memory, address space or descriptors, not for the file's own reasons (missing,
    // forbidden, empty); the last error says which, and it has been reported.
    bool ShortOfResources() const { return shortOfResources; }
    // Releases view, mapping and file in that order; false after reporting the first release that
    // fails. True when nothing was open.
    bool Close();

private:
    // Maps the open file's first view, described as it stands before it is read; false after
    // reporting the error.
    bool MapOpened();
    // Lets the view and the mapping go, the file kept open; false, the last error set, when
    // either cannot be.
    bool Unmap();
    // Maps the view from offset on; false after reporting the error.
    bool MapViewAt(std::uint64_t offset);
    // Takes the last error as the file's failure: kept, counted as a shortage or not, reported
    // unless the caller keeps errors (or report is false).
    void Fail(bool report = true);

    HANDLE file;
    HANDLE mapping;
    DWORD sizeHigh;
    DWORD sizeLow;
    LPVOID view;
    bool shortOfResources;
    bool keepErrors;
    DWORD error;
    std::uint64_t span;
    // The most one view of this file maps: span, or less once address space ran short.
    std::uint64_t viewLimit;
    std::uint64_t viewOffset;
    std::size_t viewSize;
    // How the file stood before its bytes were read, and whether they were read once more.
    FileState before;
    bool readAgain;
};
