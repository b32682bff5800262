#include "InProcessRun.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <gtest/gtest.h>

#include "collections/FileList.h"
#include "digest/Ripemd160.h"
#include "driver/Driver.h"
#include "fileaccess/MappedFile.h"
#include "support/FileText.h"
#include "support/Listing.h"
#include "support/RedirectedStream.h"
#include "support/TempDir.h"

namespace {

long long HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
}

}  // namespace

InProcessResult RunInProcess(const std::vector<std::string>& args, const std::filesystem::path& dir,
                             int descriptorsLeft, ProgramRun run) {
    // Outside dir: the run must not see its own output files.
    TempDir outputs;
    std::vector<std::string> words{"vorsum"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    const auto here = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    std::fflush(stdout);
    std::fflush(stderr);
    RedirectedStream out(1, outputs.Path() / "out");
    RedirectedStream err(2, outputs.Path() / "err");

    const long long before = HeapInUse();
    InProcessResult result{};
    errno = 0;  // as a fresh process starts
    rlimit saved{};
    if (descriptorsLeft >= 0) {
        // Descriptors are numbered from the lowest free one: the limit above it counts the rest.
        const int lowestFree = dup(0);
        close(lowestFree);
        EXPECT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
        const rlimit limited{static_cast<rlim_t>(lowestFree + descriptorsLeft), saved.rlim_max};
        EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &limited), 0);
    }
    result.status = (run != nullptr ? run : RunVorsum)(static_cast<int>(words.size()), argv.data());
    if (descriptorsLeft >= 0) {
        EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    // Every way out gives the working objects back but one: a listing that gave up at a record
    // (-5, -6) leaves the list to the process exit. Only that list is released here.
    EXPECT_EQ(ripemd160, nullptr) << "status " << result.status;
    EXPECT_EQ(mappedFile, nullptr) << "status " << result.status;
    result.listLeft = fileList != nullptr;
    EXPECT_EQ(result.listLeft, result.status == -5 || result.status == -6) << "status " << result.status;
    delete fileList;
    fileList = nullptr;
    result.leaked = HeapInUse() - before;

    out.Restore();
    err.Restore();
    std::filesystem::current_path(here);
    result.out = ReadWholeFile(outputs.Path() / "out");
    result.err = ReadWholeFile(outputs.Path() / "err");
    return result;
}

// The host's own text stream: LF line ends.
std::vector<std::string> NamesOf(const std::string& listing) { return ListedNames(listing, "\n"); }

FaultedRun RunFailingAt(FaultPoint point, long nth, bool persistent, const std::filesystem::path& dir) {
    ClearFaults();
    FailAt(point, nth, persistent);
    FaultedRun run{RunInProcess({}, dir), false};
    run.reached = CallsOf(point) >= nth;
    ClearFaults();
    return run;
}

void ExpectSameWalk(const InProcessResult& run, const InProcessResult& whole) {
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, whole.out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.leaked, 0);
}
