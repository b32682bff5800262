// The progress line on standard error during a long run: files and bytes read, the rate, and the
// large file being read with how far into it the digest is. Only on a terminal, only after about a
// second, redrawn at most about four times a second, erased before anything else is written there
// and when the run ends, also by Ctrl+C. Off a terminal it does nothing at all.
#pragma once

#include <cstddef>
#include <cstdint>

#include "listing/PrintableName.h"
#include "fileaccess/StatusLine.h"
#include "walk/ProgressText.h"

// Who hears how far into a file the digest is, on the thread that digests it.
class DigestProgress {
public:
    virtual ~DigestProgress() = default;
    // The file is open and its digest begins.
    virtual void FileStarted(const char* name, std::uint64_t size) = 0;
    // The digest has read done bytes of the file.
    virtual void FileAdvanced(std::uint64_t done) = 0;
};

// What the line needs from the machine: the platform's terminal and clock (TerminalDevice), or a
// test's own.
class ProgressDevice {
public:
    virtual ~ProgressDevice() = default;
    virtual bool IsTerminal() = 0;
    virtual int Columns() = 0;
    virtual std::uint64_t Milliseconds() = 0;
    virtual void Write(const char* bytes, std::size_t length) = 0;
    // What an interrupt writes before the process ends (platform/Terminal.h).
    virtual void SetInterruptText(const char* text, std::size_t length) = 0;
    virtual void EndInterruptText() = 0;
};

// Standard error and the monotonic clock.
ProgressDevice& TerminalDevice();

class Progress final : public StatusLine, public DigestProgress {
public:
    // The run starts now; program names the line ("vorsum").
    explicit Progress(const char* program, ProgressDevice& device = TerminalDevice());
    ~Progress() override;
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // A file is open and its digest begins; name is kept until the file is finished or left out.
    void FileStarted(const char* name, std::uint64_t size) override;
    // The digest of the file started last has read done bytes of it.
    void FileAdvanced(std::uint64_t done) override;
    // The file started last was read whole: bytes of it.
    void FileFinished(std::uint64_t bytes);
    // The file started last was left out.
    void FileLeftOut();

    // A walk on several threads tells its figures as they stand instead (walk/WorkerPool.h):
    // files digested and filed, bytes every worker has read, and the large file to show (null for
    // none) with how far into it the digest is.
    // A tree's directories gone into so far, shown beside the files from the next drawing on.
    void Directories(std::uint64_t walked) { directories = walked; }
    void Tally(std::uint64_t files, std::uint64_t bytes, const char* largeName, std::uint64_t largeDone,
               std::uint64_t largeSize);

    // Whether the line is shown at all: on a terminal.
    bool Active() const { return active; }

    // Clears the line; it is drawn again at a later tick.
    void Erase() override;
    // Clears the line for good: the run's output follows.
    void End();

    // A file at least this large shows its name and how far into it the digest is.
    static constexpr std::uint64_t kLargeFile = 64u << 20;
    // The clock is read once this many files or bytes have been read since it was last read.
    static constexpr std::uint64_t kFilesPerLook = 16;
    static constexpr std::uint64_t kBytesPerLook = 1u << 20;
    // Nothing is drawn before the run has lasted this long, nor redrawn sooner than this.
    static constexpr std::uint64_t kFirstDraw = 1000;
    static constexpr std::uint64_t kRedraw = 250;

private:
    void Counted(std::uint64_t files, std::uint64_t bytes);
    void Look();
    void Draw(std::uint64_t elapsed);
    // Sets what an interrupt writes while a line of a terminal of columns is shown.
    void Arm(int columns);

    ProgressDevice& device;
    const char* program;
    bool active;
    std::uint64_t start = 0;
    std::uint64_t files = 0;
    std::uint64_t directories = 0;
    std::uint64_t bytes = 0;  // of the files finished
    std::uint64_t filesSinceLook = 0;
    std::uint64_t bytesSinceLook = 0;
    bool drawn = false;       // drawn at least once
    std::uint64_t drawnAt = 0;
    int shown = 0;            // columns the line covers on the terminal now, 0 when erased
    // The large file being read.
    const char* name = nullptr;
    std::uint64_t size = 0;
    std::uint64_t done = 0;
    char nameText[kPrintableNameSize];
    char text[kProgressTextSize];
    char output[2 * kProgressTextSize + 2];
    // "\r", blanks, "\r": what clears the line; and what an interrupt writes, armed blanks wide.
    char eraser[kProgressTextSize + 4];
    char interruptEraser[kProgressTextSize + 4];
    int armed = 0;
};
