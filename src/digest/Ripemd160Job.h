// One message digested by the lanes engine (Ripemd160Lanes), in pieces: the caller's side of a job.
#pragma once

#include <cstddef>

#include "digest/Ripemd160.h"

struct Ripemd160Job {
    // Starts a new message: no bytes yet, the initial chaining state.
    void Begin();

    // Set by the caller before each Submit: the next piece of the message, data[0..length), which
    // must stay readable until the job is handed back, and whether it is the message's last.
    const unsigned char* data = nullptr;
    std::size_t length = 0;
    bool last = false;
    // The caller's own, untouched by the engine: which file the job belongs to.
    void* owner = nullptr;

    // Set when the engine hands the job back: true when the message is finished and digest and
    // text hold its digest; false when the piece is consumed and the job waits for the next one.
    bool done = false;
    // Set by Submit: true when the engine handed the job straight back, nothing of its piece
    // taken, because every lane was taken or the job was in one already (the caller's fault;
    // done and the rest are as they were).
    bool refused = false;
    unsigned char digest[kDigestSize] = {};
    char text[kDigestTextSize] = {};

    // The engine's between pieces: the chaining state, the bytes taken so far, and the last
    // fed % 64 of them, which wait for the rest of their block.
    DWORD state[5] = {};
    MessageLength fed = 0;
    unsigned char carry[64] = {};
};
