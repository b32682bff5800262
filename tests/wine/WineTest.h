// What every check of vorsum.com under Wine shares: a fresh directory, and the binary and its Wine
// wrapper, which the Windows build's ctest names in VORSUM_BIN and VORSUM_LAUNCHER.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "support/RunTool.h"
#include "support/TempDir.h"

class WineTest : public testing::Test {
protected:
    void SetUp() override {
        if (ToolPath().empty() || Launcher().empty())
            FAIL() << "VORSUM_BIN and VORSUM_LAUNCHER are not set: run these from the Windows "
                      "build tree's ctest";
    }

    TempDir dir;
};

// Wine's report of a failed call: its system text, which ends in CR LF, then its msvcrt's text
// for errno ("Success" for 0, where Microsoft's runtime says "No error"), in the CR LF lines of
// the text-mode stream.
inline std::string WineReport(const std::string& systemText, const std::string& errnoText = "Success") {
    return ReportOf(systemText + "\r\n", errnoText, "\r\n");
}
