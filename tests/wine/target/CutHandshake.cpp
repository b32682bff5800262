// The hook of vorsum.com's cut-test build (cmake/Windows.cmake), built for Windows: before each
// view is read, it tells the host test the view's length and waits until the host has acted on it.
//
// VORSUM_CUT_HANDSHAKE names a directory the host watches. The hook writes the length into a note
// there ("view", renamed into place whole) and waits until the host, having cut the file of that
// length or not, removes the note. Without the variable the build behaves as the tool.
#include "platform/ViewReadHook.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/win32.h"

namespace {

// How long the host may take to answer before the read goes on regardless.
constexpr int kWaitMilliseconds = 60000;

// One note at a time: the workers of a walk on several threads read views at once.
SRWLOCK oneNote = SRWLOCK_INIT;

class NoteHeld {
public:
    NoteHeld() { AcquireSRWLockExclusive(&oneNote); }
    ~NoteHeld() { ReleaseSRWLockExclusive(&oneNote); }
    NoteHeld(const NoteHeld&) = delete;
    NoteHeld& operator=(const NoteHeld&) = delete;
};

}  // namespace

void BeforeViewRead(const void*, std::size_t length) {
    const char* directory = std::getenv("VORSUM_CUT_HANDSHAKE");
    if (directory == nullptr) return;
    const NoteHeld held;
    const std::string note = std::string(directory) + "\\view";
    const std::string draft = note + ".new";
    std::FILE* out = std::fopen(draft.c_str(), "wb");
    if (out == nullptr) return;
    std::fprintf(out, "%lu", static_cast<unsigned long>(length));
    std::fclose(out);
    if (!MoveFileA(draft.c_str(), note.c_str())) return;
    for (int waited = 0; waited < kWaitMilliseconds; waited += 2) {
        if (GetFileAttributesA(note.c_str()) == INVALID_FILE_ATTRIBUTES) return;
        Sleep(2);
    }
}
