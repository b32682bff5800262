// Reports in a row keep their form: each ends in the text for the errno the run started with.
#include "fileaccess/ReportLastError.h"

// The C library that changes errno in perror is glibc; the descriptors here are POSIX ones.
#if !defined(_WIN32)

#include <cerrno>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "platform/win32.h"
#include "support/FileText.h"
#include "support/RedirectedStream.h"
#include "support/Report.h"
#include "support/TempDir.h"

TEST(ReportLastErrorErrnoTest, ReportsInARowToAWriteOnlyStandardErrorKeepTheirForm) {
    TempDir dir;
    const auto path = dir.Path() / "err";
    std::fflush(stderr);
    RedirectedStream err(2, path);
    errno = 0;
    SetLastError(ENODEV);
    ReportLastError();
    ReportLastError();
    const int after = errno;
    err.Restore();

    EXPECT_EQ(ReadWholeFile(path), Report(ENODEV) + Report(ENODEV));
    EXPECT_EQ(after, 0);
}

#endif
