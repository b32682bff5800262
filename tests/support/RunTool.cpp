#include "support/RunTool.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>

#include "support/FileText.h"
#include "support/ReadOverride.h"

extern char** environ;

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::vector<std::string> SplitWords(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

std::string Unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'r' || text[i + 1] == 'n')) {
            out += text[i + 1] == 'r' ? '\r' : '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The inherited environment with overrides put in; a later override of the same name wins.
std::vector<std::string> Environment(const std::vector<std::pair<std::string, std::string>>& overrides) {
    std::vector<std::string> entries;
    auto overridden = [&](const std::string& entry) {
        return std::any_of(overrides.begin(), overrides.end(), [&](const auto& kv) {
            return entry.compare(0, kv.first.size() + 1, kv.first + "=") == 0;
        });
    };
    for (char** e = environ; *e; ++e)
        if (!overridden(*e)) entries.push_back(*e);
    for (std::size_t i = 0; i < overrides.size(); ++i) {
        const bool later = std::any_of(overrides.begin() + static_cast<std::ptrdiff_t>(i) + 1, overrides.end(),
                                       [&](const auto& kv) { return kv.first == overrides[i].first; });
        if (!later) entries.push_back(overrides[i].first + "=" + overrides[i].second);
    }
    return entries;
}

// What the child could not do before it became the tool, sent to the parent through a pipe that
// closes on exec.
struct SetupFailure {
    char step[32];
    int error;
};

[[noreturn]] void FailSetup(int channel, const char* step) {
    SetupFailure failure{{}, errno};
    std::strncpy(failure.step, step, sizeof failure.step - 1);
    (void)!write(channel, &failure, sizeof failure);
    _exit(127);
}

// Waits for pid until limit; a run still going then is killed with its whole process group.
std::optional<int> WaitWithin(pid_t pid, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto pause = std::chrono::microseconds(100);
    bool killed = false;
    for (;;) {
        int raw = 0;
        const pid_t done = waitpid(pid, &raw, WNOHANG);
        if (done == pid) return raw;
        if (done < 0 && errno != EINTR) {
            ADD_FAILURE() << "waitpid: " << std::strerror(errno);
            return std::nullopt;
        }
        if (!killed && std::chrono::steady_clock::now() > deadline) {
            kill(-pid, SIGKILL);
            killed = true;
            ADD_FAILURE() << "the tool did not end within " << limit.count() << " s and was killed";
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(10000));
    }
}

}  // namespace

std::string ToolPath() {
    std::string bin = Env("VORSUM_BIN");
    if (bin.empty()) return bin;
    return std::filesystem::absolute(bin).string();
}

std::string CheckerPath() {
    std::string bin = Env("VORCHECK_BIN");
    if (!bin.empty()) return std::filesystem::absolute(bin).string();
    const std::string tool = ToolPath();
    if (tool.empty()) return tool;
    // The build puts both programs side by side, with the same suffix.
    const std::filesystem::path vorsum(tool);
    std::filesystem::path beside = vorsum.parent_path() / ("vorcheck" + vorsum.extension().string());
    return std::filesystem::exists(beside) ? beside.string() : std::string();
}

std::string Launcher() { return Env("VORSUM_LAUNCHER"); }

const std::string& Eol() {
    static const std::string eol = [] {
        std::string value = Unescape(Env("VORSUM_EOL"));
        return value.empty() ? std::string("\n") : value;
    }();
    return eol;
}

bool NativeBuild() { return Eol() == "\n"; }

std::string WithEol(const std::string& text) { return WithLineEnd(text, Eol()); }

ToolResult RunTool(const std::vector<std::string>& args, const std::filesystem::path& dir,
                   const RunOptions& options) {
    ToolResult result{"", "", -1000};

    std::vector<std::string> command = SplitWords(Launcher());
    command.push_back(options.program.empty() ? ToolPath() : options.program);
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);

    // Everything the child needs is made before the fork: the child only switches to it.
    std::vector<std::pair<std::string, std::string>> overrides{{"TZ", "UTC"}};
    overrides.insert(overrides.end(), options.env.begin(), options.env.end());
    std::vector<std::string> envText = Environment(overrides);
    std::vector<char*> envp;
    for (auto& entry : envText) envp.push_back(entry.data());
    envp.push_back(nullptr);

    // The captured streams live beside the run's directory, so the listing never sees them.
    TempDir capture;
    const std::string outPath = (capture.Path() / "out").string();
    const std::string errPath = (capture.Path() / "err").string();
    const std::string dirText = dir.string();
    const std::string inPath = options.inputPath.empty() ? std::string("/dev/null") : options.inputPath;

    int setup[2];
    if (pipe2(setup, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return result;
    }
    int closedPipe[2] = {-1, -1};
    if (options.output == Output::ClosedPipe) {
        if (pipe2(closedPipe, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe: " << std::strerror(errno);
            return result;
        }
        close(closedPipe[0]);
    }

    const pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return result;
    }
    if (pid == 0) {
        close(setup[0]);
        // A group of its own, so a hung run can be killed with everything it started.
        if (setpgid(0, 0) != 0) FailSetup(setup[1], "setpgid");
        // Each opened close-on-exec: only its copy as 0, 1 or 2 reaches the tool.
        const int in = open(inPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) FailSetup(setup[1], "open standard input");
        int out = closedPipe[1];
        if (options.output == Output::Captured) out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (options.output == Output::File) out = open(options.outputPath.c_str(), O_WRONLY | O_CLOEXEC);
        if (out < 0) FailSetup(setup[1], "open standard output");
        // Write-only, as a shell's 2> opens it.
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (err < 0) FailSetup(setup[1], "open standard error");
        if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) FailSetup(setup[1], "dup2");
        // Nothing but the three streams reaches the tool, whatever the test process inherited:
        // a descriptor limit then means what it says.
        if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) FailSetup(setup[1], "close_range");
        if (chdir(dirText.c_str()) != 0) FailSetup(setup[1], "chdir");
        signal(SIGPIPE, options.ignoreBrokenPipe ? SIG_IGN : SIG_DFL);
        for (const auto& [resource, value] : options.limits) {
            const rlimit limit{value, value};
            if (setrlimit(resource, &limit) != 0) FailSetup(setup[1], "setrlimit");
        }
        if (options.dropReadOverride && !DropReadOverride()) FailSetup(setup[1], "drop the read override");
        environ = envp.data();
        execvp(argv[0], argv.data());
        FailSetup(setup[1], "exec");
    }
    setpgid(pid, pid);  // either side may get there first
    close(setup[1]);
    if (closedPipe[1] >= 0) close(closedPipe[1]);

    // Ends at the exec, or with what went wrong before it.
    SetupFailure failure{};
    ssize_t got;
    while ((got = read(setup[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    close(setup[0]);
    const std::optional<int> raw = WaitWithin(pid, options.timeLimit);
    if (got > 0) {
        ADD_FAILURE() << "cannot run " << argv[0] << ": " << failure.step << ": " << std::strerror(failure.error);
        return result;
    }
    if (!raw) return result;
    if (WIFEXITED(*raw)) result.status = static_cast<signed char>(WEXITSTATUS(*raw));
    else if (WIFSIGNALED(*raw)) result.status = 1000 + WTERMSIG(*raw);
    if (options.output == Output::Captured) result.out = ReadWholeFile(outPath);
    result.err = ReadWholeFile(errPath);
    return result;
}
