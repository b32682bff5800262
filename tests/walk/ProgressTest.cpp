// The progress line's timing and drawing, on a terminal and a clock of the test's own.
#include "walk/Progress.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "fileaccess/StatusLine.h"
#include "support/Screen.h"

namespace {

class FakeTerminal final : public ProgressDevice {
public:
    bool IsTerminal() override { return terminal; }
    int Columns() override { return columns; }
    std::uint64_t Milliseconds() override {
        ++looks;
        return now;
    }
    void Write(const char* bytes, std::size_t length) override {
        written.append(bytes, length);
        ++writes;
    }
    void SetInterruptText(const char* text, std::size_t length) override {
        interruptText = text;
        interruptLength = length;
        ++interruptSets;
    }
    void EndInterruptText() override {
        interruptText = nullptr;
        interruptLength = 0;
    }
    // What an interrupt would write now.
    std::string Interrupt() const {
        return interruptText == nullptr ? "" : std::string(interruptText, interruptLength);
    }

    bool terminal = true;
    int columns = 60;
    std::uint64_t now = 5000;  // the run starts at 5 s of this clock
    long looks = 0;
    long writes = 0;
    long interruptSets = 0;
    std::string written;
    const char* interruptText = nullptr;
    std::size_t interruptLength = 0;
};

// What the terminal shows of its one line.
std::string Shown(const FakeTerminal& terminal) {
    Screen screen(terminal.columns);
    screen.Put(terminal.written);
    EXPECT_FALSE(screen.Wrapped());
    EXPECT_EQ(screen.Row(), 0u);
    return screen.Lines()[0];
}

constexpr std::uint64_t kMiB = 1u << 20;

// The lines below are worked out by hand for a look every 16 files: the loops make one look
// each, and the counts and rates they show follow from it. The pace itself is a property, checked
// by TheClockIsReadEverySoManyFilesOrBytesNeverPerBlock.
static_assert(Progress::kFilesPerLook == 16, "the lines shown below count 16 files a look");

TEST(ProgressTest, OffATerminalNothingIsReadOrWritten) {
    FakeTerminal terminal;
    terminal.terminal = false;
    {
        Progress progress("vorsum", terminal);
        for (int i = 0; i < 1000; ++i) {
            terminal.now += 100;
            progress.FileStarted("big.iso", 100 * kMiB);
            progress.FileAdvanced(50 * kMiB);
            progress.FileFinished(100 * kMiB);
        }
        progress.Erase();
        EraseStatusLine();
    }
    EXPECT_EQ(terminal.looks, 0);
    EXPECT_EQ(terminal.writes, 0);
    EXPECT_EQ(terminal.interruptSets, 0);
}

TEST(ProgressTest, NothingIsDrawnBeforeASecondThenTheLineIsRewrittenInPlace) {
    FakeTerminal terminal;
    Progress progress("vorsum", terminal);
    terminal.now += 999;
    for (int i = 0; i < 32; ++i) progress.FileFinished(100);
    EXPECT_EQ(terminal.writes, 0);
    terminal.now += 1;
    for (std::uint64_t i = 0; i < Progress::kFilesPerLook; ++i) progress.FileFinished(100);
    EXPECT_EQ(Shown(terminal), "vorsum: 48 files, 4.7 KiB, 4.8 kB/s");
    // Fewer files: the longer line's rest is blanked.
    terminal.now += 1000;
    for (std::uint64_t i = 0; i < Progress::kFilesPerLook; ++i) progress.FileFinished(64 * 1024);
    EXPECT_EQ(Shown(terminal), "vorsum: 64 files, 1.0 MiB, 527 kB/s");
    EXPECT_EQ(terminal.writes, 2);
}

TEST(ProgressTest, TheClockIsReadEverySoManyFilesOrBytesNeverPerBlock) {
    FakeTerminal terminal;
    Progress progress("vorsum", terminal);
    EXPECT_EQ(terminal.looks, 1);  // the start
    // Many small files: the clock is read now and then, at most once per kFilesPerLook of them.
    constexpr long kFiles = 1600;
    for (long i = 0; i < kFiles; ++i) progress.FileFinished(100);
    const long smallLooks = terminal.looks - 1;
    EXPECT_GT(smallLooks, 0);
    EXPECT_LE(smallLooks, kFiles / static_cast<long>(Progress::kFilesPerLook));
    // One file of 10 MiB told in 64 KiB blocks: read now and then, at most once per
    // kBytesPerLook, and far less often than once per block.
    constexpr std::uint64_t kSize = 10 * kMiB;
    constexpr std::uint64_t kBlock = 64 * 1024;
    progress.FileStarted("medium.bin", kSize);
    for (std::uint64_t done = kBlock; done <= kSize; done += kBlock) progress.FileAdvanced(done);
    progress.FileFinished(kSize);
    const long blockLooks = terminal.looks - 1 - smallLooks;
    EXPECT_GT(blockLooks, 0);
    EXPECT_LE(blockLooks, static_cast<long>(kSize / Progress::kBytesPerLook));
    EXPECT_LT(blockLooks, static_cast<long>(kSize / kBlock) / 8);
    EXPECT_EQ(terminal.writes, 0);  // the clock stood still
}

TEST(ProgressTest, TheLineIsRedrawnAtMostFourTimesASecond) {
    FakeTerminal terminal;
    Progress progress("vorsum", terminal);
    terminal.now += 1000;
    // Ten seconds of files, a look every 10 ms.
    for (int i = 0; i < 1000; ++i) {
        terminal.now += 10;
        for (std::uint64_t j = 0; j < Progress::kFilesPerLook; ++j) progress.FileFinished(1);
    }
    EXPECT_EQ(terminal.writes, 40);
}

TEST(ProgressTest, ALargeFileShowsItsNameAndHowFarTheDigestIs) {
    FakeTerminal terminal;
    Progress progress("vorsum", terminal);
    terminal.now += 2000;
    progress.FileStarted("big.iso", 100 * kMiB);
    EXPECT_EQ(Shown(terminal), "vorsum: 0 files, 0 B, 0 B/s  big.iso 0%");
    terminal.now += 500;
    progress.FileAdvanced(48 * kMiB);
    EXPECT_EQ(Shown(terminal), "vorsum: 0 files, 48.0 MiB, 20 MB/s  big.iso 48%");
    // Its end is no look: the next file's start is one, at the same moment.
    terminal.now += 500;
    progress.FileFinished(100 * kMiB);
    EXPECT_EQ(Shown(terminal), "vorsum: 0 files, 48.0 MiB, 20 MB/s  big.iso 48%");
    terminal.now += 500;
    progress.FileStarted("big\n.iso", 100 * kMiB);
    EXPECT_EQ(Shown(terminal), "vorsum: 1 file, 100.0 MiB, 30 MB/s  big\\x0A.iso 0%");
    // A small file shows no name; nor does a large one left out, once the line is redrawn.
    progress.FileLeftOut();
    terminal.now += 500;
    for (std::uint64_t i = 0; i < Progress::kFilesPerLook; ++i) progress.FileFinished(1);
    EXPECT_EQ(Shown(terminal), "vorsum: 17 files, 100.0 MiB, 26 MB/s");
}

TEST(ProgressTest, TheLineFitsANarrowTerminal) {
    FakeTerminal terminal;
    terminal.columns = 30;
    Progress progress("vorsum", terminal);
    terminal.now += 1000;
    progress.FileStarted("a-name-much-too-long-to-show.iso", 100 * kMiB);
    EXPECT_EQ(Shown(terminal), "vorsum: 0 files, 0 B, 0 B/s");
    terminal.columns = 50;
    terminal.now += 250;
    progress.FileAdvanced(kMiB);
    EXPECT_EQ(Shown(terminal), "vorsum: 0 files, 1.0 MiB, 839 kB/s  a-n....iso 1%");
}

TEST(ProgressTest, ErasedBeforeAReportAndDrawnAgainAtALaterLook) {
    FakeTerminal terminal;
    Progress progress("vorsum", terminal);
    terminal.now += 1000;
    for (std::uint64_t i = 0; i < Progress::kFilesPerLook; ++i) progress.FileFinished(1);
    const std::string line = "vorsum: 16 files, 16 B, 16 B/s";
    EXPECT_EQ(Shown(terminal), line);
    // What ReportLastError calls: the cursor back at the start of an empty line.
    EraseStatusLine();
    EXPECT_EQ(terminal.written, std::string("\r") + line + "\r" + std::string(line.size(), ' ') + "\r");
    EXPECT_EQ(terminal.Interrupt(), "");
    // Erased once is enough; the report's text follows on a clean line.
    EraseStatusLine();
    EXPECT_EQ(terminal.writes, 2);
    // Within the quarter second nothing is drawn; then it is.
    terminal.now += 100;
    for (std::uint64_t i = 0; i < Progress::kFilesPerLook; ++i) progress.FileFinished(1);
    EXPECT_EQ(terminal.writes, 2);
    terminal.now += 150;
    for (std::uint64_t i = 0; i < Progress::kFilesPerLook; ++i) progress.FileFinished(1);
    EXPECT_EQ(terminal.writes, 3);
    EXPECT_EQ(Shown(terminal), "vorsum: 48 files, 48 B, 38 B/s");
}

TEST(ProgressTest, AnInterruptClearsTheLineAndTheEchoAfterIt) {
    FakeTerminal terminal;
    Progress progress("vorsum", terminal);
    EXPECT_EQ(terminal.Interrupt(), "");
    terminal.now += 1000;
    for (std::uint64_t i = 0; i < Progress::kFilesPerLook; ++i) progress.FileFinished(1);
    const std::string line = "vorsum: 16 files, 16 B, 16 B/s";
    // The terminal echoes "^C" at the cursor; the interrupt's text clears both.
    Screen screen(terminal.columns);
    screen.Put(terminal.written + "^C" + terminal.Interrupt());
    EXPECT_EQ(screen.Lines(), std::vector<std::string>{""});
    EXPECT_EQ(screen.Column(), 0u);
    EXPECT_EQ(terminal.Interrupt(), std::string("\r") + std::string(line.size() + 2, ' ') + "\r");
}

TEST(ProgressTest, EndErasesForGoodAndHandsTheTerminalBack) {
    FakeTerminal terminal;
    {
        Progress progress("vorsum", terminal);
        terminal.now += 1000;
        for (std::uint64_t i = 0; i < Progress::kFilesPerLook; ++i) progress.FileFinished(1);
        progress.End();
        EXPECT_EQ(Shown(terminal), "");
        EXPECT_EQ(terminal.interruptText, nullptr);
        const long writes = terminal.writes;
        const long looks = terminal.looks;
        terminal.now += 1000;
        for (std::uint64_t i = 0; i < Progress::kFilesPerLook; ++i) progress.FileFinished(1);
        EraseStatusLine();
        EXPECT_EQ(terminal.writes, writes);
        EXPECT_EQ(terminal.looks, looks);
    }
    // Left without End, the line goes when the object does.
    FakeTerminal other;
    {
        Progress progress("vorsum", other);
        other.now += 1000;
        for (std::uint64_t i = 0; i < Progress::kFilesPerLook; ++i) progress.FileFinished(1);
    }
    EXPECT_EQ(Shown(other), "");
    EXPECT_EQ(other.interruptText, nullptr);
}

}  // namespace
