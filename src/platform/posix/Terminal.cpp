// Standard error on a terminal: isatty, TIOCGWINSZ, write(2), and SIGINT and SIGTERM handled once
// to clear the line before the default action.
#include "platform/Terminal.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/ErrnoKeeper.h"

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

std::atomic<const char*> interruptText{nullptr};
std::atomic<std::size_t> interruptLength{0};
struct sigaction previousActions[kSignalCount];
bool installed[kSignalCount] = {};

// The terminal sends the signal, then echoes "^C": a handler that runs at once on another CPU can
// clear the line before the echo lands on it. A moment's wait lets the echo come first.
constexpr long kEchoNanoseconds = 100'000'000;

void OnInterrupt(int signal) {
    ErrnoKeeper keep;
    const timespec echo{0, kEchoNanoseconds};
    nanosleep(&echo, nullptr);
    const std::size_t length = interruptLength.load();
    if (length != 0) WriteToTerminal(interruptText.load(), length);
    // The action that was there (the default: the process ends as killed by the signal) takes the
    // signal, raised again; it is blocked until this handler returns.
    for (int i = 0; i < kSignalCount; ++i) {
        if (kSignals[i] == signal && installed[i]) {
            sigaction(signal, &previousActions[i], nullptr);
            installed[i] = false;
        }
    }
    raise(signal);
}

}  // namespace

bool StandardErrorIsTerminal() {
    ErrnoKeeper keep;
    return isatty(STDERR_FILENO) == 1;
}

int TerminalColumns() {
    ErrnoKeeper keep;
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
        return kDefaultTerminalColumns;
    return size.ws_col;
}

void WriteToTerminal(const char* bytes, std::size_t length) {
    ErrnoKeeper keep;
    while (length > 0) {
        const ssize_t written = write(STDERR_FILENO, bytes, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
}

void SetInterruptText(const char* text, std::size_t length) {
    ErrnoKeeper keep;
    interruptLength.store(0);
    interruptText.store(text);
    interruptLength.store(length);
    for (int i = 0; i < kSignalCount; ++i) {
        if (installed[i]) continue;
        struct sigaction previous {};
        if (sigaction(kSignals[i], nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        installed[i] = sigaction(kSignals[i], &action, &previousActions[i]) == 0;
    }
}

void EndInterruptText() {
    ErrnoKeeper keep;
    interruptLength.store(0);
    for (int i = 0; i < kSignalCount; ++i) {
        if (!installed[i]) continue;
        sigaction(kSignals[i], &previousActions[i], nullptr);
        installed[i] = false;
    }
}
