// The one error reporter: the system's text for the last failed call, perror style.
#include "fileaccess/ReportLastError.h"

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "platform/win32.h"
#include "support/Report.h"

namespace {

struct ReportCase {
    DWORD last;        // the last error
    int errnoNow;      // errno at the time of the report
    std::string text;  // what standard error shows
};

#if !defined(_WIN32)
// Native rows: the POSIX layer's last error is an errno, its text the C library's with a line end.
const ReportCase kCases[] = {
    {ENOENT, 0, Report(ENOENT)},
    {EINVAL, 0, Report(EINVAL)},
    {ENODEV, 0, Report(ENODEV)},
    {EACCES, 0, Report(EACCES)},
    {ENOSPC, ENOSPC, Report(ENOSPC, ENOSPC)},
};
#else
// Windows rows, as Wine answers: FormatMessageA's text ends in CR LF, the runtime (Wine's msvcrt)
// calls errno 0 "Success", and the capture is read back in text mode. A code without a system
// text is named.
const ReportCase kCases[] = {
    {ERROR_FILE_NOT_FOUND, 0, ReportOf("File not found.\r\n", "Success")},
    {ERROR_ACCESS_DENIED, 0, ReportOf("Access denied.\r\n", "Success")},
    {ERROR_NOT_ENOUGH_MEMORY, 0, ReportOf("Not enough memory.\r\n", "Success")},
    {ERROR_INVALID_PARAMETER, 0, ReportOf("Invalid parameter.\r\n", "Success")},
    {ERROR_FILE_INVALID, 0, ReportOf("File invalid.\r\n", "Success")},
    {ERROR_DISK_FULL, ENOSPC, ReportOf("Disk full.\r\n", "No space left on device")},
    {0x2000BEEFu, 0, ReportOf("Error 536919791", "Success")},  // a customer code: no text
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
