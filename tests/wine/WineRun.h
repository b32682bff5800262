// Runs the Windows build under Wine from the host, the way a user's shell would.
//
// VORSUM_BIN names vorsum.com and VORSUM_LAUNCHER the Wine wrapper of the build tree; both are
// set by the Windows build's ctest. Without them every test fails.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TempDir.h"

struct WineResult {
    std::string out;
    std::string err;
    int status;  // the exit status as Wine passes it on; -1 when the run could not be made
};

// Runs vorsum.com with args in dir, TZ set to zone and stdin from /dev/null; standard output goes
// to stdoutPath when one is given (out then stays empty).
WineResult RunWine(const std::vector<std::string>& args, const std::filesystem::path& dir,
                   const std::string& zone = "UTC", const std::string& stdoutPath = "");

// text with every '\n' written as the Windows runtime's text mode writes it: CR LF.
std::string Crlf(const std::string& text);

// The report of a failed call as the Windows build writes it under Wine: the system's text, which
// ends in its own CR LF (so the text stream makes it CR CR LF), ": " and the runtime's text for
// errno 0. Wine's msvcrt calls errno 0 "Success" where Microsoft's says "No error".
std::string WineReport(const std::string& systemText);

class WineTest : public testing::Test {
protected:
    void SetUp() override {
        if (!Ready())
            FAIL() << "VORSUM_BIN and VORSUM_LAUNCHER are not set: run these from the Windows "
                            "build tree's ctest";
    }
    static bool Ready();

    TempDir dir;
};
