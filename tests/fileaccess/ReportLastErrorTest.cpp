// The one error reporter: the system's text for the last failed call, perror style.
#include "fileaccess/ReportLastError.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/win32.h"

namespace {

TEST(ReportLastErrorTest, WritesTheTextOfTheLastErrorThenTheTextOfErrno) {
    // Columns: last error, errno at the time of the report.
    const struct { DWORD last; int errnoNow; } cases[] = {
        {ENOENT, 0}, {EINVAL, 0}, {ENODEV, 0}, {EACCES, 0}, {ENOSPC, ENOSPC},
    };
    for (const auto& c : cases) {
        SetLastError(c.last);
        testing::internal::CaptureStderr();
        errno = c.errnoNow;
        ReportLastError();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, std::string(std::strerror(static_cast<int>(c.last))) + "\n: " +
                           std::strerror(c.errnoNow) + "\n")
            << "last error " << c.last;
    }
    errno = 0;
}

}  // namespace
