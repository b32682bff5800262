// Reports in a row keep their form: each ends in the text for the errno the run started with.
#include "fileaccess/ReportLastError.h"

// The C library that changes errno in perror is glibc; the descriptors here are POSIX ones.
#if !defined(_WIN32)

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "platform/win32.h"
#include "support/Report.h"
#include "support/TempDir.h"

TEST(ReportLastErrorErrnoTest, ReportsInARowToAWriteOnlyStandardErrorKeepTheirForm) {
    TempDir dir;
    const auto path = dir.Path() / "err";
    std::fflush(stderr);
    const int saved = dup(2);
    // Write-only, as a shell's 2>file opens it.
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    dup2(file, 2);
    close(file);
    errno = 0;
    SetLastError(ENODEV);
    ReportLastError();
    ReportLastError();
    const int after = errno;
    dup2(saved, 2);
    close(saved);

    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, Report(ENODEV) + Report(ENODEV));
    EXPECT_EQ(after, 0);
}

#endif
