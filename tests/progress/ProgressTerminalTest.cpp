// The progress line as a user sees it: the probe builds of the tool and of vorcheck run on a
// pseudo-terminal, the clock moved 300 ms by each view read, so that a run "lasts" long enough
// for the line.
//
// Four files of 2 MiB, one empty file (reported on standard error), four more of 2 MiB: the walk
// yields them in name order. The clock is read after each large file; the line is first drawn
// after the fourth (1.2 s), erased for the report, drawn again after each later file (300 ms
// apart), and erased before the listing. Those figures are one thread's, whose views are read in
// walk order (VORSUM_THREADS=1 unless a test sets it); with workers the line's figures depend on
// which worker reads first, and the tests check what holds whatever the order.
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/Listing.h"
#include "support/RunTool.h"
#include "support/Screen.h"
#include "support/TempDir.h"

namespace {

// Wide enough for the listing's lines.
constexpr int kColumns = 100;

struct TerminalRun {
    std::string received;  // every byte the terminal was sent
    int raw = 0;           // waitpid's status
};

struct TerminalOptions {
    std::vector<std::pair<std::string, std::string>> env{};
    // Ctrl+C is typed once the terminal has received this text.
    std::string interruptAfter{};
    int columns = kColumns;
    // Standard output goes to /dev/null instead of the terminal.
    bool listingAway = false;
    // The probe build of vorcheck instead of vorsum's, and the arguments.
    bool checker = false;
    std::vector<std::string> args{};
};

// Runs the probe in dir on a new pseudo-terminal, its three streams there.
TerminalRun RunOnTerminal(const std::filesystem::path& dir, const TerminalOptions& options = {}) {
    TerminalRun run;
    int master = -1;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(options.columns);
    const std::string tool = options.checker ? CheckerPath() : ToolPath();
    std::vector<char*> argv{const_cast<char*>(tool.c_str())};
    for (const std::string& arg : options.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) {
        ADD_FAILURE() << "no pseudo-terminal: " << errno;
        return run;
    }
    if (pid == 0) {
        // The probe's clock moves with each view read on the walk's own thread, so the lines are
        // the one-thread walk's unless a test says otherwise: one thread and the one-file engine,
        // since the lanes read on a worker.
        // Ctrl+C makes the terminal discard the output it holds unread; this reader is slower than
        // a terminal's, and now and then the discard caught the eraser the run had just written
        // (1 run in 40 to 70). What the run sends is the subject here, not the terminal's discard.
        termios modes{};
        if (tcgetattr(0, &modes) == 0) {
            modes.c_lflag |= NOFLSH;
            tcsetattr(0, TCSANOW, &modes);
        }
        setenv("VORSUM_THREADS", "1", 1);
        setenv("VORSUM_ENGINE", "scalar", 1);
        for (const auto& [name, value] : options.env) setenv(name.c_str(), value.c_str(), 1);
        if (options.listingAway) {
            const int null = open("/dev/null", O_WRONLY);
            if (null < 0 || dup2(null, 1) < 0) _exit(126);
        }
        if (chdir(dir.c_str()) == 0) execv(tool.c_str(), argv.data());
        _exit(127);
    }
    const std::string& interruptAfter = options.interruptAfter;
    bool interrupted = interruptAfter.empty();
    char buffer[4096];
    for (;;) {
        // A run that hangs fails the test instead of holding it.
        pollfd ready{master, POLLIN, 0};
        if (poll(&ready, 1, 60'000) == 0) {
            ADD_FAILURE() << "the run hung; received so far:\n" << run.received;
            kill(pid, SIGKILL);
            break;
        }
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // EIO: the run has closed the terminal
        run.received.append(buffer, static_cast<std::size_t>(n));
        if (!interrupted && run.received.find(interruptAfter) != std::string::npos) {
            EXPECT_EQ(write(master, "\x03", 1), 1);
            interrupted = true;
        }
    }
    close(master);
    waitpid(pid, &run.raw, 0);
    return run;
}

std::vector<std::string> ScreenOf(const std::string& received, int columns = kColumns) {
    Screen screen(columns);
    screen.Put(received);
    EXPECT_FALSE(screen.Wrapped()) << received;
    return screen.Lines();
}

// Runs the probe in dir twice with options, once with each view read taking 300 ms of its clock
// and once at full speed: the slow run must send each of lines, drawn from the start of the
// terminal's line, the quick one no progress line at all, and both must end well and leave the
// same screen, which is returned.
std::vector<std::string> SameScreenSlowAndQuick(const std::filesystem::path& dir, TerminalOptions options,
                                                const std::vector<std::string>& lines) {
    options.env.emplace_back("VORSUM_VIEW_MILLISECONDS", "300");
    const TerminalRun slow = RunOnTerminal(dir, options);
    options.env.pop_back();
    const TerminalRun quick = RunOnTerminal(dir, options);
    EXPECT_TRUE(WIFEXITED(slow.raw) && WEXITSTATUS(slow.raw) == 0) << slow.received;
    EXPECT_TRUE(WIFEXITED(quick.raw) && WEXITSTATUS(quick.raw) == 0) << quick.received;
    for (const std::string& line : lines)
        EXPECT_NE(slow.received.find("\r" + line), std::string::npos) << line << "\n" << slow.received;
    EXPECT_EQ(quick.received.find(options.checker ? "vorcheck:" : "vorsum:"), std::string::npos)
        << quick.received;
    const std::vector<std::string> screen = ScreenOf(quick.received);
    EXPECT_EQ(ScreenOf(slow.received), screen) << slow.received;
    return screen;
}

class ProgressTerminalTest : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        const std::string block(2 << 20, 'x');
        for (const char* name : {"a1", "a2", "a3", "a4", "c1", "c2", "c3", "c4"})
            dir.Write(std::string(name) + ".bin", block);
        dir.Write("b.empty", "");
    }

    const TerminalOptions slowly{{{"VORSUM_VIEW_MILLISECONDS", "300"}}};
};

TEST_F(ProgressTerminalTest, ALongRunShowsTheLineAndLeavesTheScreenAsAShortOne) {
    // Drawn after the fourth file, again after the report, and after each file from then on.
    const std::vector<std::string> screen = SameScreenSlowAndQuick(dir.Path(), {},
        {"vorsum: 4 files, 8.0 MiB, 6.7 MiB/s", "vorsum: 5 files, 10.0 MiB, 6.7 MiB/s",
         "vorsum: 8 files, 16.0 MiB, 6.7 MiB/s"});
    // The report and the eight lines, then the cursor on an empty line.
    ASSERT_EQ(screen.size(), 11u);
    EXPECT_EQ(screen[0], "Invalid argument");
    EXPECT_EQ(screen[10], "");
}

TEST_F(ProgressTerminalTest, CtrlCLeavesTheCursorAtTheStartOfACleanLine) {
    // Columns: workers, what the terminal shows when Ctrl+C is typed. The seventh view waits: on
    // one thread the line shows six files by then; with workers, one of them waits and the line
    // is up.
    const struct {
        const char* threads;
        const char* shown;
    } cases[] = {
        {"1", "\rvorsum: 6 files, 12.0 MiB, 6.7 MiB/s"},
        {"4", "\rvorsum: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.threads);
        TerminalOptions options = slowly;
        options.env.emplace_back("VORSUM_BLOCK_AT_VIEW", "7");
        options.env.emplace_back("VORSUM_THREADS", c.threads);
        options.interruptAfter = c.shown;
        const TerminalRun run = RunOnTerminal(dir.Path(), options);
        ASSERT_TRUE(WIFSIGNALED(run.raw)) << run.received;
        EXPECT_EQ(WTERMSIG(run.raw), SIGINT);
        Screen screen(kColumns);
        screen.Put(run.received);
        const std::vector<std::string> lines = screen.Lines();
        EXPECT_EQ(lines[screen.Row()], "") << run.received;
        EXPECT_EQ(screen.Column(), 0u);
        for (const std::string& line : lines) EXPECT_EQ(line.find("vorsum:"), std::string::npos) << line;
    }
}

TEST_F(ProgressTerminalTest, TheLineFitsTheTerminalsWidth) {
    TerminalOptions options = slowly;
    options.columns = 30;
    options.listingAway = true;
    const TerminalRun run = RunOnTerminal(dir.Path(), options);
    ASSERT_TRUE(WIFEXITED(run.raw) && WEXITSTATUS(run.raw) == 0) << run.received;
    // No room for the rate in 29 columns.
    EXPECT_NE(run.received.find("\rvorsum: 4 files, 8.0 MiB\r"), std::string::npos) << run.received;
    EXPECT_EQ(ScreenOf(run.received, 30), (std::vector<std::string>{"Invalid argument", ": Success", ""}));
}

TEST_F(ProgressTerminalTest, VorcheckShowsTheSameLine) {
    TempDir saved;
    const ToolResult listed = RunTool({}, dir.Path());
    ASSERT_EQ(listed.status, 0) << listed.err;
    TerminalOptions options;
    options.checker = true;
    options.args = {saved.Write("saved.lst", listed.out).string()};
    const std::vector<std::string> screen = SameScreenSlowAndQuick(dir.Path(), options,
        {"vorcheck: 4 files, 8.0 MiB, 6.7 MiB/s", "vorcheck: 8 files, 16.0 MiB, 6.7 MiB/s"});
    // The eight verdicts (the empty file, listed by neither side, is vorcheck's to pass over in
    // silence), then the cursor on an empty line.
    ASSERT_EQ(screen.size(), 9u);
    EXPECT_EQ(screen[0], "a1.bin: OK");
    EXPECT_EQ(screen[7], "c4.bin: OK");
    EXPECT_EQ(screen[8], "");
}

// Four files of 2 MiB (the line drawn after the fourth, at 1.2 s), two of 100 KiB (mapped, so their
// reads move the clock, too few bytes for a look), then a large one: the line is drawn at its
// start with its name, the digest not yet in it.
using ProgressLargeFileTest = CliTest;

TEST_F(ProgressLargeFileTest, ShowsItsNameFromItsStart) {
    const std::string block(2 << 20, 'x');
    for (const char* name : {"a1", "a2", "a3", "a4"}) dir.Write(std::string(name) + ".bin", block);
    for (const char* name : {"b1", "b2"}) dir.Write(std::string(name) + ".txt", std::string(100 << 10, 'y'));
    // 64 MiB as a hole: large enough to be named, cheap to make and to read.
    std::filesystem::resize_file(dir.Write("big.iso", ""), 64 << 20);
    // 8,593,408 bytes (8.2 MiB) in 1.8 s: 4.55 MiB/s.
    SameScreenSlowAndQuick(dir.Path(), {}, {"vorsum: 6 files, 8.2 MiB, 4.6 MiB/s  big.iso 0%"});
}

// The same files, the large one 64 MiB read through two views of 32 MiB, each read moving the
// clock 300 ms: the digest, fed in pieces of 16 MiB, tells how far into the file it is, so the line
// is redrawn a quarter of the way in (after the first view's read) and at three quarters (after the
// second's), and the listing still gets the whole file's digest.
TEST_F(ProgressLargeFileTest, ShowsHowFarIntoItTheDigestIs) {
    const std::string block(2 << 20, 'x');
    for (const char* name : {"a1", "a2", "a3", "a4"}) dir.Write(std::string(name) + ".bin", block);
    for (const char* name : {"b1", "b2"}) dir.Write(std::string(name) + ".txt", std::string(100 << 10, 'y'));
    std::filesystem::resize_file(dir.Write("big.iso", ""), 64 << 20);
    const TerminalRun slow = RunOnTerminal(dir.Path(), {{{"VORSUM_VIEW_MILLISECONDS", "300"}}});
    EXPECT_TRUE(WIFEXITED(slow.raw) && WEXITSTATUS(slow.raw) == 0) << slow.received;
    for (const char* shown : {"  big.iso 0%", "  big.iso 25%", "  big.iso 75%"})
        EXPECT_NE(slow.received.find(shown), std::string::npos) << shown << "\n" << slow.received;
    EXPECT_EQ(slow.received.find("  big.iso 50%"), std::string::npos) << slow.received;
    // 64 MiB of zeros, as `openssl dgst -ripemd160` gives it.
    EXPECT_NE(slow.received.find("AF23253D3959D739C482037777F25854832AE9CA  big.iso"), std::string::npos)
        << slow.received;
}

// Every progress line drawn in received, from the start of the terminal's line to the next
// carriage return.
std::vector<std::string> DrawnLines(const std::string& received, const std::string& program) {
    std::vector<std::string> lines;
    const std::string start = "\r" + program + ": ";
    for (std::size_t at = received.find(start); at != std::string::npos; at = received.find(start, at + 1)) {
        const std::size_t end = received.find('\r', at + 1);
        std::string line = received.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        // Blanks over a longer line before it.
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(line);
    }
    return lines;
}

// The same files on four workers: the line is drawn and redrawn, speaks one unit system, counts
// the bytes of every worker (the eight files' 16 MiB by the end) and leaves the screen as a quick
// run does; the listing is one thread's.
TEST_F(ProgressTerminalTest, WithWorkersTheLineCountsEveryWorkersBytesInOneUnitSystem) {
    TerminalOptions options;
    options.env = {{"VORSUM_THREADS", "4"}};
    const std::vector<std::string> screen = SameScreenSlowAndQuick(dir.Path(), options, {});
    ASSERT_EQ(screen.size(), 11u);
    EXPECT_EQ(screen[0], "Invalid argument");
    options.env.emplace_back("VORSUM_VIEW_MILLISECONDS", "300");
    const TerminalRun slow = RunOnTerminal(dir.Path(), options);
    const std::vector<std::string> lines = DrawnLines(slow.received, "vorsum");
    ASSERT_FALSE(lines.empty()) << slow.received;
    const std::regex shape(R"(vorsum: [0-9]+ files?, [0-9.]+ (B|KiB|MiB), [0-9.]+ (B|KiB|MiB)/s)");
    for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, shape)) << line;
    // Files are counted as they are filed, in walk order; the bytes as every worker reads them, so
    // never fewer than the files counted hold (2 MiB each), and neither figure goes back.
    const std::regex figures(R"(vorsum: ([0-9]+) files?, ([0-9.]+) (B|KiB|MiB),.*)");
    unsigned long lastFiles = 0;
    double lastMiB = 0;
    for (const std::string& line : lines) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, figures)) << line;
        const unsigned long files = std::stoul(match[1]);
        const double scale = match[3] == "MiB" ? 1.0 : match[3] == "KiB" ? 1.0 / 1024 : 1.0 / (1024 * 1024);
        const double mib = std::stod(match[2]) * scale;
        EXPECT_GE(mib + 0.05, 2.0 * static_cast<double>(files)) << line;
        EXPECT_GE(files, lastFiles) << line;
        EXPECT_GE(mib + 0.05, lastMiB) << line;
        lastFiles = files;
        lastMiB = mib;
    }
}

// A large file on a worker: its name shows with how far into it the digest is.
TEST_F(ProgressLargeFileTest, WithWorkersShowsItsName) {
    const std::string block(2 << 20, 'x');
    for (const char* name : {"a1", "a2", "a3", "a4"}) dir.Write(std::string(name) + ".bin", block);
    std::filesystem::resize_file(dir.Write("big.iso", ""), 64 << 20);
    const TerminalRun slow =
        RunOnTerminal(dir.Path(), {{{"VORSUM_VIEW_MILLISECONDS", "300"}, {"VORSUM_THREADS", "4"}}});
    EXPECT_TRUE(WIFEXITED(slow.raw) && WEXITSTATUS(slow.raw) == 0) << slow.received;
    EXPECT_TRUE(std::regex_search(slow.received, std::regex("  big\\.iso [0-9]+%"))) << slow.received;
    EXPECT_NE(slow.received.find("AF23253D3959D739C482037777F25854832AE9CA  big.iso"), std::string::npos)
        << slow.received;
}

// A tree's line also counts the directories walked: the top, d1/, d2/ and d2/sub/ by the eighth
// file, whose line is drawn last (2 MiB each, 300 ms a view, as above).
TEST(ProgressTreeTest, CountsTheDirectoriesWalked) {
    if (ToolPath().empty()) GTEST_SKIP() << "VORSUM_BIN is not set: point it at the vorsum binary";
    TempDir tree;
    const std::string block(2 << 20, 'x');
    std::filesystem::create_directories(tree.Path() / "d1");
    std::filesystem::create_directories(tree.Path() / "d2" / "sub");
    for (const char* name : {"d1/a1", "d1/a2", "d2/a3", "d2/a4", "d2/sub/c1", "d2/sub/c2", "d2/sub/c3", "d2/sub/c4"})
        tree.Write(std::string(name) + ".bin", block);
    TerminalOptions options;
    options.args = {"**/*"};
    const std::vector<std::string> screen =
        SameScreenSlowAndQuick(tree.Path(), options, {"vorsum: 8 files in 4 directories, 16.0 MiB, 6.7 MiB/s"});
    // The eight lines, then the cursor on an empty line.
    ASSERT_EQ(screen.size(), 9u);
    EXPECT_NE(screen[0].find("  d1/a1.bin"), std::string::npos) << screen[0];
    // Every line drawn has the count, which never goes back.
    options.env.emplace_back("VORSUM_VIEW_MILLISECONDS", "300");
    const TerminalRun slow = RunOnTerminal(tree.Path(), options);
    const std::regex shape(R"(vorsum: [0-9]+ files? in ([0-9]+) director(y|ies), .*)");
    unsigned long last = 0;
    const std::vector<std::string> lines = DrawnLines(slow.received, "vorsum");
    ASSERT_FALSE(lines.empty()) << slow.received;
    for (const std::string& line : lines) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, shape)) << line;
        EXPECT_GE(std::stoul(match[1]), last) << line;
        last = std::stoul(match[1]);
    }
}

TEST_F(ProgressTerminalTest, OffATerminalStandardErrorIsAsInAShortRun) {
    RunOptions slowly;
    slowly.env = {{"VORSUM_VIEW_MILLISECONDS", "300"}};
    const ToolResult slow = RunTool({}, dir.Path(), slowly);
    const ToolResult quick = RunTool({}, dir.Path());
    EXPECT_EQ(slow.status, 0);
    EXPECT_EQ(slow.err, quick.err);
    EXPECT_EQ(slow.out, quick.out);
    EXPECT_EQ(slow.err, Report(EINVAL));
    EXPECT_EQ(ListedNames(slow.out, "\n").size(), 8u);
}

}  // namespace
