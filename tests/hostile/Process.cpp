/*
 * Starts the tool in a forked child with its own arguments, environment and standard streams, then
 * drains two pipes until both end and turns the wait status into one number. Captured output can
 * be cut into listing columns, and a directory's state can be recorded as text, so that recordings
 * taken before and after a run compare with ==. Failures of the harness itself are raised as gtest
 * failures.
 */
#include "Process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <gtest/gtest.h>

extern char** environ;

namespace {

constexpr auto kHangLimit = std::chrono::seconds(60);

// Splits on whitespace with no quoting, so a word cannot contain a blank; null gives no words.
std::vector<std::string> Words(const char* text) {
    std::vector<std::string> words;
    std::istringstream in(text != nullptr ? text : "");
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

}  // namespace

std::string VorsumBinary() {
    const char* bin = std::getenv("VORSUM_BIN");
    // Made absolute because the child changes directory before it executes this path.
    return bin != nullptr ? std::filesystem::absolute(bin).string() : "";
}

std::string Report(int error) { return std::string(std::strerror(error)) + "\n: " + std::strerror(0) + "\n"; }

ProcessResult RunVorsumProcess(const std::vector<std::string>& args, const std::filesystem::path& dir,
                               const ProcessOptions& options) {
    // -1000 stays when no child was started; neither an exit code (-128 to 127) nor a signal (1000
    // and up) can equal it.
    ProcessResult result{"", "", -1000};
    std::vector<std::string> command = Words(std::getenv("VORSUM_LAUNCHER"));
    command.push_back(VorsumBinary());
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of command, which must stay unchanged until the exec.
    for (auto& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);

    // Everything the child needs is made before the fork.
    std::vector<std::pair<std::string, std::string>> overrides{{"TZ", "UTC"}};
    overrides.insert(overrides.end(), options.env.begin(), options.env.end());
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        // The "=" keeps an override of TZ from also removing a variable such as TZDIR.
        for (const auto& kv : overrides) replaced = replaced || entry.rfind(kv.first + "=", 0) == 0;
        if (!replaced) environment.push_back(entry);
    }
    // Of two settings of one name, the later wins.
    for (std::size_t i = 0; i < overrides.size(); ++i) {
        // With TZ given in options.env, the default at index 0 finds a later TZ and is skipped.
        bool later = false;
        for (std::size_t j = i + 1; j < overrides.size(); ++j) later = later || overrides[j].first == overrides[i].first;
        if (!later) environment.push_back(overrides[i].first + "=" + overrides[i].second);
    }
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const std::string where = dir.string();

    int outPipe[2];
    int errPipe[2];
    // Close-on-exec keeps the original pipe ends out of the tool; the copies dup2 makes on 0, 1
    // and 2 do not carry the flag.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return result;
    }
    // Closed before the fork, so that no process holds a reading end and the first write fails.
    if (options.output == Output::ClosedPipe) {
        close(outPipe[0]);
        outPipe[0] = -1;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return result;
    }
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = options.output == Output::File ? open(options.outputPath.c_str(), O_WRONLY) : outPipe[1];
        if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(errPipe[1], 2) < 0 ||
            chdir(where.c_str()) != 0) {
            _exit(126);
        }
        // An ignored signal stays ignored across exec, so the disposition is set explicitly either
        // way.
        signal(SIGPIPE, options.ignoreBrokenPipe ? SIG_IGN : SIG_DFL);
        // The user id goes last: once it is given up, the process may no longer change its groups.
        if (options.asNobody && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(125);
        }
        environ = envp.data();
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // While the parent held a writing end, read would never report the end of the output.
    close(outPipe[1]);
    close(errPipe[1]);

    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
    bool killed = false;
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        // Both pipes are watched together, so the child cannot block on a full one while the other
        // is read. The 500 ms timeout lets the deadline be checked even when nothing arrives; poll
        // skips negative descriptors.
        if (poll(fds, 2, 500) < 0 && errno != EINTR) break;
        if (!killed && std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            killed = true;
            ADD_FAILURE() << "the tool hung and was killed";
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            char buffer[65536];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
            }
        }
    }
    int raw = 0;
    while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    // An exit code keeps only 8 bits: -7 arrives as 249 and the cast makes it -7 again.
    if (WIFEXITED(raw)) result.status = static_cast<signed char>(WEXITSTATUS(raw));
    if (WIFSIGNALED(raw)) result.status = 1000 + WTERMSIG(raw);
    return result;
}

std::vector<ListedFile> ParseListing(const std::string& out) {
    std::vector<ListedFile> files;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        // size (12 columns or more), two blanks, date, two, time, two, digest, two, name
        const std::size_t sizeEnd = line.find("  ", line.find_first_not_of(' '));
        // 66 is 2+10+2+8+2+40+2, the distance from the end of the size to the name.
        if (sizeEnd == std::string::npos || line.size() < sizeEnd + 66) {
            ADD_FAILURE() << "not a listing line: " << line;
            continue;
        }
        const std::size_t sizeBegin = line.find_first_not_of(' ');
        files.push_back(ListedFile{line.substr(sizeBegin, sizeEnd - sizeBegin), line.substr(sizeEnd + 2, 10),
                                   line.substr(sizeEnd + 14, 8), line.substr(sizeEnd + 24, 40),
                                   line.substr(sizeEnd + 66)});
    }
    return files;
}

namespace {

std::string Describe(const std::filesystem::path& path) {
    struct stat status {};
    // lstat describes a link itself, and an error becomes the entry's text.
    if (lstat(path.c_str(), &status) != 0) return std::strerror(errno);
    std::ostringstream what;
    what << std::oct << status.st_mode << std::dec << ' ' << status.st_size << ' ' << status.st_mtim.tv_sec << '.'
         << status.st_mtim.tv_nsec;
    return what.str();
}

}  // namespace

std::map<std::string, std::string> Snapshot(const std::filesystem::path& dir) {
    // The directory's own time changes when an entry is made or removed in it.
    std::map<std::string, std::string> entries{{".", Describe(dir)}};
    for (const auto& item : std::filesystem::recursive_directory_iterator(dir)) {
        entries[std::filesystem::relative(item.path(), dir).string()] = Describe(item.path());
    }
    return entries;
}
