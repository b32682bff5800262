// The built tool run as a separate process, with the hostile settings these tests need: an output
// that cannot be written, an unprivileged user, a limit on how long it may take.
//
// VORSUM_BIN names the binary; VORSUM_LAUNCHER, when set, is a space-separated prefix put in front
// of it (valgrind, say).
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct ProcessResult {
    std::string out;
    std::string err;
    // The exit status as a signed 8-bit code (-7 reads -7); 1000 plus the signal number for a
    // process a signal ended.
    int status;
};

enum class Output {
    Captured,    // a pipe the test reads
    File,        // ProcessOptions::outputPath, opened for writing
    ClosedPipe,  // a pipe whose reading end is already closed
};

struct ProcessOptions {
    // Added to the environment; TZ is "UTC" unless given here.
    std::vector<std::pair<std::string, std::string>> env;
    Output output = Output::Captured;
    std::string outputPath;
    bool ignoreBrokenPipe = false;  // SIGPIPE ignored, as some shells leave it
    bool asNobody = false;          // user and group 65534 (the caller must be root)
};

// Runs the tool with args in dir; stdin is /dev/null. A run that takes more than a minute is
// killed and fails the test.
ProcessResult RunVorsumProcess(const std::vector<std::string>& args, const std::filesystem::path& dir,
                               const ProcessOptions& options = {});

// The binary under test; empty when VORSUM_BIN is not set.
std::string VorsumBinary();

// What the tool writes to standard error for a failed call with this errno: the C library's text
// and a line end, then ": " and the text for errno 0.
std::string Report(int error);

// The listing's lines cut into their columns.
struct ListedFile {
    std::string size;  // without the padding
    std::string date;
    std::string time;
    std::string digest;
    std::string name;
};
std::vector<ListedFile> ParseListing(const std::string& out);

// Names, type, size and last-write time of everything under dir (links not followed).
std::map<std::string, std::string> Snapshot(const std::filesystem::path& dir);
