// Standard output through a buffer of the program's own, given to the C runtime's stream, so that
// the stream keeps its text mode (LF written as CR LF) and its error flag.
#include "platform/StandardOutput.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Large enough that a listing goes out in few writes; a listing line or a screen fits many times.
constexpr std::size_t kBufferSize = 64 * 1024;
char buffer[kBufferSize];
bool buffered = false;
// Bytes the stream may hold since it was last flushed here: a flush elsewhere (StreamWritten)
// only makes it more than the truth, which costs at most an early flush.
std::size_t held = 0;

void Flush() {
    std::fflush(stdout);
    held = 0;
}

}  // namespace

void BufferStandardOutput() {
    // Registered after PrepareConsoleOutput's own, so it runs first: the text held at exit is
    // decoded in the code page it was written for. Without it the stream stays as it was.
    if (buffered || std::atexit(Flush) != 0) return;
    buffered = std::setvbuf(stdout, buffer, _IOFBF, kBufferSize) == 0;
}

bool WriteStandardOutput(const char* text, std::size_t length) {
    if (buffered && held + length > kBufferSize) Flush();
    held += length;
    return std::fwrite(text, 1, length, stdout) == length;
}

void FlushBeforeStandardError() {
    if (buffered && held != 0) Flush();
}
