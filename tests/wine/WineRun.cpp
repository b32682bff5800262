/*
 * Launches a program through a wrapper in a forked child and gathers what it printed and how it
 * ended. The child points its standard streams at files, enters the run's directory, sets TZ and
 * executes the command; the parent waits, then reads the files back. Both program paths come from
 * the environment, which the fixture checks before each test.
 */
#include "WineRun.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

// An unset variable and an empty one look the same to callers.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A run that has not ended by then is hung (a FIFO opened blocking, say) and is killed.
const char kHangLimit[] = "120";

}  // namespace

bool WineTest::Ready() { return !Env("VORSUM_BIN").empty() && !Env("VORSUM_LAUNCHER").empty(); }

// A '\r' already present is kept, so "a\r\n" becomes "a\r\r\n".
std::string Crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Pass systemText without its line end: "X" gives "X\r\r\n: Success\r\n".
std::string WineReport(const std::string& systemText) { return systemText + "\r\r\n: Success\r\n"; }

WineResult RunWine(const std::vector<std::string>& args, const std::filesystem::path& dir,
                   const std::string& zone, const std::string& stdoutPath) {
    WineResult result{"", "", -1};
    // The captured streams live beside the run's directory, so the listing never sees them.
    TempDir capture;
    const std::filesystem::path outPath =
        stdoutPath.empty() ? capture.Path() / "out" : std::filesystem::path(stdoutPath);
    const auto errPath = capture.Path() / "err";

    std::vector<std::string> command{"timeout", "-s", "KILL", kHangLimit, Env("VORSUM_LAUNCHER"),
                                     Env("VORSUM_BIN")};
    command.insert(command.end(), args.begin(), args.end());
    // These pointers refer into command's strings, so command must not change before execvp.
    std::vector<char*> argv;
    for (auto& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    // putenv keeps the pointer it is given, so this string must live until execvp.
    const std::string zoneEntry = "TZ=" + zone;
    const std::string dirText = dir.string();

    const pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork failed";
        return result;
    }
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = stdoutPath.empty() ? open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)
                                           : open(outPath.c_str(), O_WRONLY);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // A failed setup step ends the child with 126, which the caller sees as the status.
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
            chdir(dirText.c_str()) != 0 || putenv(const_cast<char*>(zoneEntry.c_str())) != 0)
            _exit(126);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int raw = 0;
    if (waitpid(pid, &raw, 0) != pid) {
        ADD_FAILURE() << "waitpid failed";
        return result;
    }
    EXPECT_TRUE(WIFEXITED(raw)) << "the run was killed: it hung";
    if (WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
    // 127 comes from a failed execvp, or from timeout when it cannot find command[4], the
    // launcher.
    EXPECT_NE(result.status, 127) << "cannot run " << command[4];
    if (stdoutPath.empty()) result.out = ReadAll(outPath);
    result.err = ReadAll(errPath);
    return result;
}
