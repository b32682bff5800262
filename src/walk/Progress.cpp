#include "walk/Progress.h"

#include <algorithm>
#include <cstring>

#include "platform/Clock.h"
#include "platform/Terminal.h"

namespace {

// What an interrupt writes while no line is shown: over the "^C" the terminal echoes.
constexpr char kEchoEraser[] = "\r  \r";

class PlatformTerminal final : public ProgressDevice {
public:
    bool IsTerminal() override { return StandardErrorIsTerminal(); }
    int Columns() override { return TerminalColumns(); }
    std::uint64_t Milliseconds() override { return MonotonicMilliseconds(); }
    void Write(const char* bytes, std::size_t length) override { WriteToTerminal(bytes, length); }
    void SetInterruptText(const char* text, std::size_t length) override {
        ::SetInterruptText(text, length);
    }
    void EndInterruptText() override { ::EndInterruptText(); }
};

}  // namespace

ProgressDevice& TerminalDevice() {
    static PlatformTerminal terminal;
    return terminal;
}

Progress::Progress(const char* program, ProgressDevice& device)
    : device(device), program(program), active(device.IsTerminal()) {
    if (!active) return;
    start = device.Milliseconds();
    SetStatusLine(this);
    device.SetInterruptText(kEchoEraser, sizeof kEchoEraser - 1);
}

Progress::~Progress() { End(); }

void Progress::FileStarted(const char* fileName, std::uint64_t fileSize) {
    if (!active) return;
    done = 0;
    if (fileSize < kLargeFile) return;
    name = PrintableName(fileName, nameText);
    size = fileSize;
    // The name shows from the start of the file, should the line be due.
    Look();
}

void Progress::FileAdvanced(std::uint64_t fileDone) {
    if (!active || fileDone <= done) return;
    const std::uint64_t read = fileDone - done;
    done = fileDone;
    Counted(0, read);
}

void Progress::FileFinished(std::uint64_t fileBytes) {
    if (!active) return;
    const std::uint64_t read = fileBytes > done ? fileBytes - done : 0;
    bytes += fileBytes;
    done = 0;
    const bool large = name != nullptr;
    name = nullptr;
    if (!large) {
        Counted(1, read);
        return;
    }
    // No look at the end of a large file: the next file's start looks at the same moment, and a
    // line drawn now, without a name, would keep a following large file's name off it.
    ++files;
    ++filesSinceLook;
    bytesSinceLook += read;
}

void Progress::FileLeftOut() {
    if (!active) return;
    done = 0;
    name = nullptr;
}

void Progress::Tally(std::uint64_t allFiles, std::uint64_t allBytes, const char* largeName,
                     std::uint64_t largeDone, std::uint64_t largeSize) {
    if (!active) return;
    files = allFiles;
    done = largeName != nullptr ? largeDone : 0;
    // The counts are read one after the other while the workers go on: never less than the part.
    bytes = allBytes > done ? allBytes - done : 0;
    name = largeName != nullptr ? PrintableName(largeName, nameText) : nullptr;
    size = largeSize;
    Look();
}

void Progress::Counted(std::uint64_t newFiles, std::uint64_t newBytes) {
    files += newFiles;
    filesSinceLook += newFiles;
    bytesSinceLook += newBytes;
    if (filesSinceLook >= kFilesPerLook || bytesSinceLook >= kBytesPerLook) Look();
}

void Progress::Look() {
    filesSinceLook = 0;
    bytesSinceLook = 0;
    const std::uint64_t elapsed = device.Milliseconds() - start;
    if (elapsed < kFirstDraw) return;
    if (drawn && elapsed - drawnAt < kRedraw) return;
    Draw(elapsed);
}

void Progress::Draw(std::uint64_t elapsed) {
    const int columns = std::clamp(device.Columns(), 0, kProgressColumns);
    const ProgressFigures figures{program, files, bytes + done, elapsed, name, done, size, directories};
    const int length = FormatProgress(figures, columns, text);
    // Blanks over what is left of a longer line before it.
    const int covered = std::max(length, std::min(shown, std::max(columns - 1, 0)));
    shown = std::max(shown, covered);
    Arm(columns);
    output[0] = '\r';
    std::memcpy(output + 1, text, static_cast<std::size_t>(length));
    std::memset(output + 1 + length, ' ', static_cast<std::size_t>(covered - length));
    device.Write(output, static_cast<std::size_t>(covered) + 1);
    drawn = true;
    drawnAt = elapsed;
    shown = covered;
}

void Progress::Arm(int columns) {
    // The whole width, the echoed "^C" included wherever the cursor stands: one text for every
    // line of this width, so that it need not change while a line is shown (an interrupt may come
    // at any moment, also while the walk's thread redraws).
    const int cleared = std::max(columns - 1, shown);
    if (cleared == armed) return;
    // The text in force is the echo's, unless the terminal's width changed under a line shown:
    // then, for a moment, there is none.
    if (armed != 0) device.SetInterruptText(interruptEraser, 0);
    interruptEraser[0] = '\r';
    std::memset(interruptEraser + 1, ' ', static_cast<std::size_t>(cleared));
    interruptEraser[cleared + 1] = '\r';
    device.SetInterruptText(interruptEraser, static_cast<std::size_t>(cleared) + 2);
    armed = cleared;
}

void Progress::Erase() {
    if (!active || shown == 0) return;
    eraser[0] = '\r';
    std::memset(eraser + 1, ' ', static_cast<std::size_t>(shown));
    eraser[shown + 1] = '\r';
    device.Write(eraser, static_cast<std::size_t>(shown) + 2);
    // Only once the line is gone; from now on the cursor stands at the start of a line that only
    // the terminal's echoed "^C" can be on: the reports that follow end their lines.
    device.SetInterruptText(kEchoEraser, sizeof kEchoEraser - 1);
    armed = 0;
    shown = 0;
}

void Progress::End() {
    if (!active) return;
    Erase();
    device.EndInterruptText();
    SetStatusLine(nullptr);
    active = false;
}
