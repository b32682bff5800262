// The RIPEMD-160 digest of a byte buffer, or of bytes fed in pieces, and its text as 40 uppercase
// hex digits.
#pragma once

#include <cstdint>

#include "platform/win32.h"

// A message is a whole file, which may be read through several views: 64-bit on every build, so a
// message may pass 4 GiB even where one view cannot.
using MessageLength = std::uint64_t;

// Bytes of a digest, and chars of its text: two uppercase hex digits a byte and a NUL.
constexpr int kDigestSize = 20;
constexpr int kDigestTextSize = 2 * kDigestSize + 1;

// Owner: whoever made it. Each object has its own block buffer, so different objects may digest
// on different threads at once; one object serves one thread at a time.
class Ripemd160 {
public:
    Ripemd160();
    virtual ~Ripemd160();

    // Puts the chaining state back to its initial values.
    void Init();
    // Runs the compression function over the block buffer, updating the state.
    void Compress();
    // Pads and compresses the final partial block. tail is the first byte after the last full
    // block; lengthLow and lengthHigh are the halves of the whole message length in bytes.
    void Finish(const unsigned char* tail, DWORD lengthLow, DWORD lengthHigh);

    // The streaming form: Begin, Feed the message's bytes in order in pieces of any length (none
    // included), End. Between Begin and End the block buffer holds the bytes of a partial block;
    // Begin starts the object again (which drops a message left unfinished).
    void Begin();
    // Adds data[0..length) to the message. A null data adds nothing.
    void Feed(const unsigned char* data, MessageLength length);
    // Writes the digest of the bytes fed since Begin (kDigestSize bytes) and its text
    // (kDigestTextSize chars). With a null digest or text pointer it writes nothing.
    void End(unsigned char* digest, char* text);

    // The one-call form: the digest of data[0..length) and its text, as Begin, Feed, End.
    // With a null data, digest or text pointer it returns at once and writes nothing.
    void Digest(const unsigned char* data, MessageLength length, unsigned char* digest, char* text);

private:
    DWORD h0, h1, h2, h3, h4;
    // The message block: Compress reads it, Feed and Finish fill it.
    DWORD X[16];
    // Bytes fed since Begin; the last fed % 64 of them wait in the block buffer.
    MessageLength fed;
};
