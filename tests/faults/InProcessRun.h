// RunVorsum called in this process, in a directory of the test's choosing, with its output caught.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "Faults.h"

struct InProcessResult {
    int status;
    std::string out;
    std::string err;
    // The run ended with the list still held, as a listing that gave up at a record does.
    bool listLeft;
    // Heap bytes still in use after the run, once a list so left is released. 0 when nothing
    // leaked.
    long long leaked;
};

// A program's main body: RunVorsum, or RunVorcheck.
using ProgramRun = int (*)(int argc, char** argv);

// Runs vorsum (or run) with args (argv[0] is supplied) with dir as the current directory. With
// descriptorsLeft at 0 or more, the run may open only that many more descriptors than it holds at
// its start (the descriptor limit is set for the run alone, then put back).
InProcessResult RunInProcess(const std::vector<std::string>& args, const std::filesystem::path& dir,
                             int descriptorsLeft = -1, ProgramRun run = nullptr);

// RunInProcess of vorsum in dir with the nth call of point failing from now (with persistent,
// every later one too); reached tells whether the run got that far. No fault stands after it.
struct FaultedRun {
    InProcessResult result;
    bool reached;
};
FaultedRun RunFailingAt(FaultPoint point, long nth, bool persistent, const std::filesystem::path& dir);

// A run that lost nothing to the fault: status 0, the listing of the run without it, nothing on
// standard error, nothing leaked.
void ExpectSameWalk(const InProcessResult& run, const InProcessResult& whole);

// The listed names, in order, through tests/support's listing parser: a line not of the listing's
// form fails the test.
std::vector<std::string> NamesOf(const std::string& listing);
