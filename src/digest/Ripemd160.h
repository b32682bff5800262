// The RIPEMD-160 digest of one contiguous byte buffer, and its text as 40 uppercase hex digits.
#pragma once

#include "platform/FileSize.h"
#include "platform/win32.h"

// A message is the whole view of one file.
using MessageLength = FileSize;

// Bytes of a digest, and chars of its text: two uppercase hex digits a byte and a NUL.
constexpr int kDigestSize = 20;
constexpr int kDigestTextSize = 2 * kDigestSize + 1;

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
    // Writes the digest of data[0..length) (kDigestSize bytes) and its text (kDigestTextSize chars).
    // With a null data, digest or text pointer it returns at once and writes nothing.
    // The block buffer is shared by all objects: never run two digests at the same time.
    void Digest(const unsigned char* data, MessageLength length, unsigned char* digest, char* text);

private:
    DWORD h0, h1, h2, h3, h4;
};
