// vorsum.com on a console: the console decodes UTF-8 for the run, and gets its own code page back
// when the run ends, so that the shell and the programs after it find the console as they left it.
//
// Run from a pseudo-terminal, Wine gives its programs a console; one cmd.exe command line shares
// it between vorsum.com and the probe (VORSUM_CONSOLE_PROBE) that shows the console's output code
// page before and after each run. (Under Wine the listing on a console does not show
// UTF-8 names right whatever the console's code page: Wine's msvcrt converts console text from
// the C locale itself. The names are right in a file or a pipe.)
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "WineTest.h"
#include "support/ScopedEnvironment.h"

#include "support/Vectors.h"

namespace {

// Runs the Wine wrapper with args in dir, its standard streams on a new pseudo-terminal; returns
// what the terminal received, empty when the run could not be made. The run must end with status.
std::string RunOnConsole(const std::vector<std::string>& args, const std::filesystem::path& dir,
                         int status = 0) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return "";
    }
    const std::string slave = ptsname(master);
    std::vector<std::string> command{"timeout", "-s", "KILL", "120",
                                     std::getenv("VORSUM_LAUNCHER")};
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string dirText = dir.string();

    const pid_t pid = fork();
    if (pid == 0) {
        const int terminal = setsid() < 0 ? -1 : open(slave.c_str(), O_RDWR);
        if (terminal < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0 || dup2(terminal, 0) < 0 ||
            dup2(terminal, 1) < 0 || dup2(terminal, 2) < 0 || chdir(dirText.c_str()) != 0)
            _exit(126);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    std::string received;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0) received.append(buffer, static_cast<std::size_t>(n));
        else if (n < 0 && errno == EINTR) continue;
        else break;  // EIO: every holder of the terminal has closed it
    }
    close(master);
    int raw = 0;
    waitpid(pid, &raw, 0);
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == status) << "the run failed:\n" << received;
    return received;
}

// What the terminal received without the escape sequences Wine draws its console with. A run of
// blanks is drawn as a cursor movement and is lost with it.
std::string Visible(const std::string& received) {
    static const std::regex escape("\x1b(\\[[?0-9;]*[A-Za-z]|\\][^\x07]*\x07)");
    return std::regex_replace(received, escape, "");
}

// What the terminal shows at the end, to compare with text written by hand or to a file: the
// rows one after the other with every blank left out, as Wine draws a run of blanks as a cursor
// movement, wraps lines at the console's 80 columns and may draw a line again over its start.
// Wine's console sends carriage returns, line feeds, the cursor moved right (ESC [ n C), a line
// cleared to its end (ESC [ K), and sequences that change nothing shown.
std::string Compact(const std::string& received) {
    std::vector<std::string> rows(1);
    std::size_t column = 0;
    const std::regex sequence("^\x1b(\\[([?0-9;]*)([A-Za-z])|\\][^\x07]*\x07)");
    for (std::size_t i = 0; i < received.size();) {
        const char c = received[i];
        std::smatch found;
        if (c == '\x1b' && std::regex_search(received.begin() + static_cast<std::ptrdiff_t>(i), received.end(), found, sequence)) {
            const std::string final = found[3];
            if (final == "C") column += found[2].length() == 0 ? 1 : std::stoul(found[2]);
            else if (final == "K" && rows.back().size() > column) rows.back().resize(column);
            i += static_cast<std::size_t>(found.length(0));
            continue;
        }
        ++i;
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            rows.emplace_back();
            column = 0;
        } else {
            std::string& row = rows.back();
            if (row.size() <= column) row.resize(column + 1, ' ');
            row[column++] = c;
        }
    }
    std::string compact;
    for (const std::string& row : rows)
        for (char c : row)
            if (c != ' ') compact += c;
    return compact;
}

// Text written by hand or to a file, compacted alike.
std::string CompactText(const std::string& text) {
    std::string compact;
    for (char c : text)
        if (c != ' ' && c != '\r' && c != '\n') compact += c;
    return compact;
}

// The code pages the probe reported, in order. Its blanks are lost with the escape sequences.
std::vector<std::string> CodePagesShown(const std::string& text) {
    std::vector<std::string> pages;
    const std::regex shown("consoleoutputcodepage([0-9]+)");
    for (std::sregex_iterator it(text.begin(), text.end(), shown), end; it != end; ++it)
        pages.push_back((*it)[1]);
    return pages;
}

class WineConsoleTest : public WineTest {};

// The host path as a Windows program names it: Wine's drive Z: is the host's root.
std::string WindowsPath(const std::string& hostPath) {
    std::string path = "Z:" + hostPath;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

TEST_F(WineConsoleTest, ConsoleGetsItsOwnCodePageBackAfterTheRun) {
    const char* probe = std::getenv("VORSUM_CONSOLE_PROBE");
    if (probe == nullptr || *probe == '\0')
        GTEST_SKIP() << "VORSUM_CONSOLE_PROBE does not name the Windows build's console probe";
    const std::string vorsum = WindowsPath(std::getenv("VORSUM_BIN"));
    const std::string show = WindowsPath(probe);
    dir.Write("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt", "abc");  // 日本語.txt
    // A listing, and the usage screen: the two ways a run ends well.
    const std::string line =
        show + " & " + vorsum + " *.txt & " + show + " & " + vorsum + " /? & " + show;
    const std::string received = RunOnConsole({"cmd", "/c", line}, dir.Path());
    const std::string text = Visible(received);
    // The runs took place: the digest of "abc" (the published vector) and the usage line came out.
    EXPECT_NE(text.find(kDigestOfAbc), std::string::npos)
        << text;
    EXPECT_NE(Compact(received).find("Usage:vorsum.com[wildcards]"), std::string::npos) << text;
    const std::vector<std::string> pages = CodePagesShown(text);
    ASSERT_EQ(pages.size(), 3u) << text;
    EXPECT_NE(pages[0], "65001") << "the console starts in its OEM code page";
    EXPECT_EQ(pages[1], pages[0]) << "after the listing";
    EXPECT_EQ(pages[2], pages[0]) << "after the usage screen";
}

// Runs run with the walk on one thread and the one-file engine (the lanes read on a worker), whose
// views are read in walk order, so that the line's figures are known; what was set before is put
// back.
std::string OnOneThread(const std::function<std::string()>& run) {
    const ScopedEnvironment threads("VORSUM_THREADS", "1");
    const ScopedEnvironment engine("VORSUM_ENGINE", "scalar");
    return run();
}

// The progress line on a console: the probe build, whose clock moves 300 ms with each view read,
// "lasts" long enough for it (tests/progress tells the same story natively, screen and all).
TEST_F(WineConsoleTest, ALongRunShowsTheProgressLineOnAConsole) {
    const char* probe = std::getenv("VORSUM_PROGRESS_PROBE");
    if (probe == nullptr || *probe == '\0')
        GTEST_SKIP() << "VORSUM_PROGRESS_PROBE does not name the Windows build's progress probe";
    const std::string block(2 << 20, 'x');
    for (const char* name : {"a1", "a2", "a3", "a4", "a5"}) dir.Write(std::string(name) + ".bin", block);
    setenv("VORSUM_VIEW_MILLISECONDS", "300", 1);
    const std::string received = OnOneThread([&] { return RunOnConsole({probe}, dir.Path()); });
    unsetenv("VORSUM_VIEW_MILLISECONDS");
    const std::string text = Visible(received);
    // Drawn after the fourth file (1.2 s) and the fifth.
    EXPECT_NE(text.find("vorsum: 4 files, 8.0 MiB, 6.7 MiB/s"), std::string::npos) << text;
    EXPECT_NE(text.find("vorsum: 5 files, 10.0 MiB, 6.7 MiB/s"), std::string::npos) << text;
    // Then the listing, its lines wrapped by the console's 80 columns: openssl's digest of the
    // 2 MiB of 'x' for the last file.
    EXPECT_NE(Compact(received).find("DADA07C6A4EAC09429909F1010A39732BE5D627Da5"), std::string::npos) << text;
}

// vorcheck.com's walk shows the same line, then the verdicts. The listing is written here: the
// digest is openssl's of the 2 MiB of 'x', the times are not compared.
TEST_F(WineConsoleTest, VorcheckShowsTheSameLineOnAConsole) {
    const char* probe = std::getenv("VORCHECK_PROGRESS_PROBE");
    if (probe == nullptr || *probe == '\0')
        GTEST_SKIP() << "VORCHECK_PROGRESS_PROBE does not name the Windows build's vorcheck probe";
    const std::string block(2 << 20, 'x');
    std::string listing;
    for (const char* name : {"a1", "a2", "a3", "a4", "a5"}) {
        dir.Write(std::string(name) + ".bin", block);
        listing += std::string("     2097152  2001-02-03  04:05:06  DADA07C6A4EAC09429909F1010A39732BE5D627D  ") +
                   name + ".bin\r\n";
    }
    std::filesystem::create_directory(dir.Path() / "saved");
    dir.Write("saved/listing.lst", listing);
    setenv("VORSUM_VIEW_MILLISECONDS", "300", 1);
    const std::string received = OnOneThread([&] { return RunOnConsole({probe, "saved\\listing.lst"}, dir.Path()); });
    unsetenv("VORSUM_VIEW_MILLISECONDS");
    const std::string text = Visible(received);
    EXPECT_NE(text.find("vorcheck: 4 files, 8.0 MiB, 6.7 MiB/s"), std::string::npos) << text;
    EXPECT_NE(text.find("vorcheck: 5 files, 10.0 MiB, 6.7 MiB/s"), std::string::npos) << text;
    EXPECT_NE(Compact(received).find("a5.bin:OK"), std::string::npos) << text;
}

// Standard output reaches a console in whole buffers, not a character at a time: the text is the
// same as in a file, and what goes to standard error between the lines stands where it did. Cases:
// a listing longer than the output buffer after a report; vorcheck's verdicts with the reason for
// one of them just above it, and its summary after them all.
TEST_F(WineConsoleTest, OutputReachesAConsoleWholeAndInOrderWithTheReports) {
    struct Case {
        const char* what;
        std::string program;  // the host path, as Wine takes it
        std::vector<std::string> args;
        int status;
        std::function<void(TempDir&)> make;
        // What the console shows, from the same run with its output in files.
        std::function<std::string(const ToolResult&)> shown;
    };
    const std::string abcLine = std::string("           3  2001-02-03  04:05:06  ") + kDigestOfAbc + "  ";
    const std::vector<Case> cases{
        {"listing", ToolPath(), {}, 0,
         [](TempDir& here) {
             here.Write("empty.txt", "");
             // About 80 KiB of lines.
             for (int i = 0; i < 900; ++i) {
                 // Appended, not joined with +: g++ 12 warns of an overlap (-Wrestrict) that is not there.
                 std::string name = "p";
                 name += std::to_string(1000 + i);
                 name += ".txt";
                 here.Write(name, std::to_string(i));
             }
         },
         [](const ToolResult& file) {
             EXPECT_EQ(file.err, WineReport("File invalid."));
             EXPECT_EQ(std::count(file.out.begin(), file.out.end(), '\n'), 900);
             return file.err + file.out;
         }},
        {"vorcheck", CheckerPath(), {"saved\\listing.lst"}, 1,
         [&](TempDir& here) {
             here.Write("a.txt", "abc");
             std::filesystem::create_directory(here.Path() / "todir");
             here.Write("z.txt", "abc");
             std::filesystem::create_directory(here.Path() / "saved");
             here.Write("saved/listing.lst",
                        abcLine + "a.txt\r\n" + abcLine + "todir\r\n" + abcLine + "z.txt\r\n");
         },
         [](const ToolResult& file) {
             EXPECT_EQ(file.out, "a.txt: OK\r\ntodir: FAILED open or read\r\nz.txt: OK\r\n");
             return std::string("a.txt: OK\n"
                                "vorcheck: todir: Access denied.\n"
                                "todir: FAILED open or read\n"
                                "z.txt: OK\n"
                                "vorcheck: 1 FAILED, 0 MISSING, 0 NEW, 2 OK\n");
         }},
    };
    // The console run gets the zone RunTool gives its runs.
    const ScopedEnvironment zone("TZ", "UTC");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir here;
        c.make(here);
        const ToolResult file = RunTool(c.args, here.Path(), {.program = c.program});
        EXPECT_EQ(file.status, c.status);
        const std::string expected = c.shown(file);
        std::vector<std::string> command{c.program};
        command.insert(command.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(Compact(RunOnConsole(command, here.Path(), c.status)), CompactText(expected));
    }
}

}  // namespace
