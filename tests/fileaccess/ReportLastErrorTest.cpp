// The one error reporter: the system's text for the last failed call, perror style.
#include "fileaccess/ReportLastError.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/win32.h"

namespace {

struct ReportCase {
    DWORD last;        // the last error
    int errnoNow;      // errno at the time of the report
    std::string text;  // what standard error shows
};

#if !defined(_WIN32)
// Native rows: the POSIX layer's last error is an errno, its text the C library's with a line end.
std::string Native(int last, int errnoNow) {
    return std::string(std::strerror(last)) + "\n: " + std::strerror(errnoNow) + "\n";
}
const ReportCase kCases[] = {
    {ENOENT, 0, Native(ENOENT, 0)},
    {EINVAL, 0, Native(EINVAL, 0)},
    {ENODEV, 0, Native(ENODEV, 0)},
    {EACCES, 0, Native(EACCES, 0)},
    {ENOSPC, ENOSPC, Native(ENOSPC, ENOSPC)},
};
#else
// Windows rows, as Wine answers: FormatMessageA's text ends in CR LF, the runtime (Wine's msvcrt)
// calls errno 0 "Success", and the capture, read back in text mode, folds the CR LF that the
// text-mode stream writes for perror's LF back to LF. A code without a system text is named.
const ReportCase kCases[] = {
    {ERROR_FILE_NOT_FOUND, 0, "File not found.\r\n: Success\n"},
    {ERROR_ACCESS_DENIED, 0, "Access denied.\r\n: Success\n"},
    {ERROR_NOT_ENOUGH_MEMORY, 0, "Not enough memory.\r\n: Success\n"},
    {ERROR_INVALID_PARAMETER, 0, "Invalid parameter.\r\n: Success\n"},
    {ERROR_FILE_INVALID, 0, "File invalid.\r\n: Success\n"},
    {ERROR_DISK_FULL, ENOSPC, "Disk full.\r\n: No space left on device\n"},
    {0x2000BEEFu, 0, "Error 536919791: Success\n"},  // a customer code: no text
};
#endif

TEST(ReportLastErrorTest, WritesTheTextOfTheLastErrorThenTheTextOfErrno) {
    for (const auto& c : kCases) {
        // The capture makes a file, which sets Windows' last error: set it after.
        testing::internal::CaptureStderr();
        SetLastError(c.last);
        errno = c.errnoNow;
        ReportLastError();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, c.text) << "last error " << c.last;
    }
    errno = 0;
}

}  // namespace
