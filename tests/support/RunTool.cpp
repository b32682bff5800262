#include "support/RunTool.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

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

}  // namespace

std::string ToolPath() {
    std::string bin = Env("VORSUM_BIN");
    if (bin.empty()) return bin;
    return std::filesystem::absolute(bin).string();
}

const std::string& Eol() {
    static const std::string eol = [] {
        std::string value = Unescape(Env("VORSUM_EOL"));
        return value.empty() ? std::string("\n") : value;
    }();
    return eol;
}

bool NativeBuild() { return Eol() == "\n"; }

std::string WithEol(const std::string& text) { return WithLineEnd(text, Eol()); }

std::string Numbered(const std::string& prefix, std::size_t n) {
    std::string name = prefix;
    name += std::to_string(n);
    return name;
}

ToolResult RunTool(const std::vector<std::string>& args, const std::filesystem::path& dir,
                   const RunOptions& options) {
    ToolResult result{"", "", -1000};

    std::vector<std::string> command = SplitWords(Env("VORSUM_LAUNCHER"));
    command.push_back(ToolPath());
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);

    // The environment is built before the fork: the child only switches to it.
    std::vector<std::pair<std::string, std::string>> overrides{{"TZ", "UTC"}};
    for (const auto& kv : options.env) overrides.push_back(kv);
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool replaced = false;
        for (const auto& kv : overrides)
            if (entry.compare(0, kv.first.size() + 1, kv.first + "=") == 0) replaced = true;
        if (!replaced) envText.push_back(entry);
    }
    // A later override of the same name wins.
    for (std::size_t i = 0; i < overrides.size(); ++i) {
        bool later = false;
        for (std::size_t j = i + 1; j < overrides.size(); ++j)
            if (overrides[j].first == overrides[i].first) later = true;
        if (!later) envText.push_back(overrides[i].first + "=" + overrides[i].second);
    }
    std::vector<char*> envp;
    for (auto& entry : envText) envp.push_back(entry.data());
    envp.push_back(nullptr);

    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return result;
    }
    if (options.output == Output::ClosedPipe) {
        close(outPipe[0]);
        outPipe[0] = -1;
    }
    std::string dirText = dir.string();
    pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return result;
    }
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        int out = options.output == Output::File ? open(options.outputPath.c_str(), O_WRONLY) : outPipe[1];
        if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(errPipe[1], 2) < 0 ||
            chdir(dirText.c_str()) != 0) {
            _exit(126);
        }
        signal(SIGPIPE, options.ignoreBrokenPipe ? SIG_IGN : SIG_DFL);
        if (options.asNobody && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(125);
        }
        environ = envp.data();
        execvp(argv[0], argv.data());
        const char* why = std::strerror(errno);
        (void)!write(2, "cannot run ", 11);
        (void)!write(2, argv[0], std::strlen(argv[0]));
        (void)!write(2, ": ", 2);
        (void)!write(2, why, std::strlen(why));
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);

    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    auto deadline = std::chrono::steady_clock::now() + options.timeLimit;
    bool killed = false;
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        int ready = poll(fds, 2, 1000);
        if (ready < 0 && errno != EINTR) break;
        if (!killed && std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            killed = true;
            ADD_FAILURE() << "the tool did not end and was killed";
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[65536];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);

    int raw = 0;
    while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(raw)) result.status = static_cast<signed char>(WEXITSTATUS(raw));
    else if (WIFSIGNALED(raw)) result.status = 1000 + WTERMSIG(raw);
    return result;
}
