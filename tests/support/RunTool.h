// Runs the built tool as a separate process, the way a user's shell would, or with the hostile
// settings some tests need: an output that cannot be written, a broken pipe, resource limits,
// root's read override dropped.
//
// VORSUM_BIN names the binary; VORSUM_LAUNCHER, when set, is a space-separated prefix put in front
// of it (valgrind, or the Wine wrapper of the Windows build); VORSUM_EOL is the line end the build
// writes ("\n" natively, "\r\n" for the Windows build; the escapes \r and \n are understood).
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/Names.h"
#include "support/Report.h"
#include "support/TempDir.h"

struct ToolResult {
    std::string out;
    std::string err;
    // The exit status as a signed 8-bit code, so a status of -7 reads -7. A process killed by a
    // signal gives 1000 plus the signal number; a run that could not be made, -1000.
    int status;
};

enum class Output {
    Captured,    // a file the test reads back
    File,        // RunOptions::outputPath, opened for writing
    ClosedPipe,  // a pipe whose reading end is already closed
};

struct RunOptions {
    // The program run; empty for the tool under test (ToolPath). The launcher goes in front alike.
    std::string program{};
    // A file to read standard input from; empty for /dev/null.
    std::string inputPath{};
    // Set in the child's environment on top of the inherited one; TZ is "UTC" unless set here.
    std::vector<std::pair<std::string, std::string>> env{};
    Output output = Output::Captured;
    std::string outputPath{};       // for Output::File
    bool ignoreBrokenPipe = false;  // SIGPIPE ignored, as some shells leave it
    // Run without the capabilities that let root read any file (support/ReadOverride.h), so a
    // file of mode 000 is unreadable to the tool whoever runs the tests; the tool stays reachable.
    bool dropReadOverride = false;
    // Resource limits set in the child before the exec, soft and hard alike: RLIMIT_AS as
    // `ulimit -v` sets it (in bytes here), RLIMIT_NOFILE as `ulimit -n`. They bind a launcher
    // (valgrind, Wine) as much as the tool.
    std::vector<std::pair<int, rlim_t>> limits{};
    // A run that has not ended by then is hung (a FIFO opened blocking, say): it is killed with
    // everything it started and fails the test.
    std::chrono::seconds timeLimit{120};
};

// Runs the tool (or options.program) with args in dir; stdin is /dev/null unless options.inputPath. Standard output and error are captured in
// files, never pipes: Wine's server, started by the first Windows program of a run, inherits the
// program's standard error and holds it until it quits seconds later, so a pipe would not end
// with the program.
ToolResult RunTool(const std::vector<std::string>& args, const std::filesystem::path& dir,
                   const RunOptions& options = {});

// The binary under test, empty when VORSUM_BIN is not set.
std::string ToolPath();

// vorcheck, as VORCHECK_BIN names it, or else the vorcheck beside the tool under test, where the
// build puts it; empty when there is neither. (One environment variable per test is what CTest's
// test discovery passes reliably.)
std::string CheckerPath();

// The launcher put in front of it, as VORSUM_LAUNCHER gives it; empty when there is none.
std::string Launcher();

// The line end of the build under test.
const std::string& Eol();

// True for the native build (LF line ends, POSIX error texts and file names).
bool NativeBuild();

// text with every '\n' replaced by the build's line end.
std::string WithEol(const std::string& text);

// Every end-to-end test works in a fresh directory and needs the binary.
class CliTest : public testing::Test {
protected:
    void SetUp() override {
        if (ToolPath().empty())
            GTEST_SKIP() << "VORSUM_BIN is not set: point it at the vorsum binary to run end-to-end tests";
    }

    TempDir dir;
};
