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
#include "support/Vectors.h"

class HostileTest : public CliTest {
protected:
    // RunTool with a run that takes more than a minute killed: nothing here may make the tool hang.
    static ToolResult Run(const std::vector<std::string>& args, const std::filesystem::path& where,
                          RunOptions options = {}) {
        options.timeLimit = std::chrono::seconds(60);
        return RunTool(args, where, options);
    }
};
