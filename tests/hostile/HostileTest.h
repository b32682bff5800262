// What every end-to-end test of hostile input shares: a fresh directory, the binary, and a limit
// on how long a run may take.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Snapshot.h"
#include "support/Listing.h"
#include "support/RunTool.h"

class HostileTest : public CliTest {
protected:
    // RunTool with a run that takes more than a minute killed: nothing here may make the tool hang.
    static ToolResult Run(const std::vector<std::string>& args, const std::filesystem::path& where,
                          RunOptions options = {}) {
        options.timeLimit = std::chrono::seconds(60);
        return RunTool(args, where, options);
    }
};

// The published RIPEMD-160 vector for "abc".
inline constexpr char kDigestOfAbc[] = "8EB208F7E05D987A9B044A8E98C6B087F15A0BFC";
