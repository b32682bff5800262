#include "InProcessRun.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "collections/FileList.h"
#include "digest/Ripemd160.h"
#include "driver/Driver.h"
#include "fileaccess/MappedFile.h"
#include "support/Listing.h"
#include "support/TempDir.h"

namespace {

long long HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
}

std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Points fd at path; returns the descriptor it had before.
int Redirect(int fd, const std::filesystem::path& path) {
    const int saved = dup(fd);
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(file, 0);
    dup2(file, fd);
    close(file);
    return saved;
}

void Restore(int fd, int saved) {
    dup2(saved, fd);
    close(saved);
}

}  // namespace

InProcessResult RunInProcess(const std::vector<std::string>& args, const std::filesystem::path& dir,
                             int descriptorsLeft) {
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
    const int savedOut = Redirect(1, outputs.Path() / "out");
    const int savedErr = Redirect(2, outputs.Path() / "err");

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
    result.status = RunVorsum(static_cast<int>(words.size()), argv.data());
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

    Restore(1, savedOut);
    Restore(2, savedErr);
    std::filesystem::current_path(here);
    result.out = Slurp(outputs.Path() / "out");
    result.err = Slurp(outputs.Path() / "err");
    return result;
}

// The host's own text stream: LF line ends.
std::vector<std::string> NamesOf(const std::string& listing) { return ListedNames(listing, "\n"); }
