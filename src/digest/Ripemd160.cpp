#include "digest/Ripemd160.h"

#include <bit>
#include <cstddef>
#include <cstring>

#include "digest/Ripemd160Block.h"

// Everything on the hot path is forced inline so that Compress becomes one straight run over ten
// register-held working variables with every message offset, rotation and constant folded.
#define RIPEMD_INLINE [[gnu::always_inline]] inline

namespace {

// The five boolean functions. f2 and f4 select bits, so they are written in forms whose
// critical input (b, the newest value) passes through as few operations as possible.
RIPEMD_INLINE DWORD F1(DWORD x, DWORD y, DWORD z) { return x ^ y ^ z; }
RIPEMD_INLINE DWORD F2(DWORD x, DWORD y, DWORD z) { return ((y ^ z) & x) ^ z; }
RIPEMD_INLINE DWORD F3(DWORD x, DWORD y, DWORD z) { return (x | ~y) ^ z; }
// The two terms share no bit, so adding them equals or-ing them, and the add folds into the step.
RIPEMD_INLINE DWORD F4(DWORD x, DWORD y, DWORD z) { return (x & z) + (y & ~z); }
RIPEMD_INLINE DWORD F5(DWORD x, DWORD y, DWORD z) { return x ^ (y | ~z); }

// One step: a = rotl(a + f(b, c, d) + X[r] + K, s) + e, then c = rotl(c, 10). The message word and
// constant are added first: they do not wait for b, the value the previous step just produced.
#define RIPEMD_STEP(name, F, K)                                                              \
    RIPEMD_INLINE void name(DWORD& a, DWORD& b, DWORD& c, DWORD& d, DWORD e, DWORD x, int s) { \
        a += x + K;                                                                 \
        a += F(b, c, d);                                                                     \
        a = std::rotl(a, s) + e;                                                             \
        c = std::rotl(c, 10);                                                                \
    }

RIPEMD_STEP(Step1, F1, 0x00000000u)   // left round 1 and right round 5
RIPEMD_STEP(Step2, F2, 0x5A827999u)   // left round 2
RIPEMD_STEP(Step3, F3, 0x6ED9EBA1u)   // left round 3
RIPEMD_STEP(Step4, F4, 0x8F1BBCDCu)   // left round 4
RIPEMD_STEP(Step5, F5, 0xA953FD4Eu)   // left round 5
RIPEMD_STEP(Step5R, F5, 0x50A28BE6u)  // right round 1
RIPEMD_STEP(Step4R, F4, 0x5C4DD124u)  // right round 2
RIPEMD_STEP(Step3R, F3, 0x6D703EF3u)  // right round 3
RIPEMD_STEP(Step2R, F2, 0x7A6D76E9u)  // right round 4

#undef RIPEMD_STEP

// Fills the block X from 64 message bytes, little-endian whatever the host's order.
RIPEMD_INLINE void LoadBlock(DWORD (&X)[16], const unsigned char* bytes) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(X, bytes, sizeof X);
    } else {
        for (int j = 0; j < 16; ++j) {
            X[j] = DWORD(bytes[4 * j]) | DWORD(bytes[4 * j + 1]) << 8 |
                   DWORD(bytes[4 * j + 2]) << 16 | DWORD(bytes[4 * j + 3]) << 24;
        }
    }
}

// Puts count message bytes into the block X from byte offset on, little-endian, leaving the others.
void StoreBytes(DWORD (&X)[16], unsigned offset, const unsigned char* bytes, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        const unsigned at = offset + i;
        const unsigned shift = 8 * (at % 4);
        X[at / 4] = (X[at / 4] & ~(DWORD{0xFF} << shift)) | DWORD(bytes[i]) << shift;
    }
}

// The compression function over the block X, updating the state h0..h4: the one definition,
// inlined into the one-message engine's Compress and into the lanes' loop over whole blocks.
RIPEMD_INLINE void CompressBlock(DWORD& h0, DWORD& h1, DWORD& h2, DWORD& h3, DWORD& h4,
                                 const DWORD (&X)[16]) {
    // Locals, not members, so that all ten stay in registers across the 160 steps.
    DWORD aL = h0, bL = h1, cL = h2, dL = h3, eL = h4;
    DWORD aR = h0, bR = h1, cR = h2, dR = h3, eR = h4;

    // Left line, round 1
    Step1(aL, bL, cL, dL, eL, X[0], 11);
    Step1(eL, aL, bL, cL, dL, X[1], 14);
    Step1(dL, eL, aL, bL, cL, X[2], 15);
    Step1(cL, dL, eL, aL, bL, X[3], 12);
    Step1(bL, cL, dL, eL, aL, X[4], 5);
    Step1(aL, bL, cL, dL, eL, X[5], 8);
    Step1(eL, aL, bL, cL, dL, X[6], 7);
    Step1(dL, eL, aL, bL, cL, X[7], 9);
    Step1(cL, dL, eL, aL, bL, X[8], 11);
    Step1(bL, cL, dL, eL, aL, X[9], 13);
    Step1(aL, bL, cL, dL, eL, X[10], 14);
    Step1(eL, aL, bL, cL, dL, X[11], 15);
    Step1(dL, eL, aL, bL, cL, X[12], 6);
    Step1(cL, dL, eL, aL, bL, X[13], 7);
    Step1(bL, cL, dL, eL, aL, X[14], 9);
    Step1(aL, bL, cL, dL, eL, X[15], 8);
    // Left line, round 2
    Step2(eL, aL, bL, cL, dL, X[7], 7);
    Step2(dL, eL, aL, bL, cL, X[4], 6);
    Step2(cL, dL, eL, aL, bL, X[13], 8);
    Step2(bL, cL, dL, eL, aL, X[1], 13);
    Step2(aL, bL, cL, dL, eL, X[10], 11);
    Step2(eL, aL, bL, cL, dL, X[6], 9);
    Step2(dL, eL, aL, bL, cL, X[15], 7);
    Step2(cL, dL, eL, aL, bL, X[3], 15);
    Step2(bL, cL, dL, eL, aL, X[12], 7);
    Step2(aL, bL, cL, dL, eL, X[0], 12);
    Step2(eL, aL, bL, cL, dL, X[9], 15);
    Step2(dL, eL, aL, bL, cL, X[5], 9);
    Step2(cL, dL, eL, aL, bL, X[2], 11);
    Step2(bL, cL, dL, eL, aL, X[14], 7);
    Step2(aL, bL, cL, dL, eL, X[11], 13);
    Step2(eL, aL, bL, cL, dL, X[8], 12);
    // Left line, round 3
    Step3(dL, eL, aL, bL, cL, X[3], 11);
    Step3(cL, dL, eL, aL, bL, X[10], 13);
    Step3(bL, cL, dL, eL, aL, X[14], 6);
    Step3(aL, bL, cL, dL, eL, X[4], 7);
    Step3(eL, aL, bL, cL, dL, X[9], 14);
    Step3(dL, eL, aL, bL, cL, X[15], 9);
    Step3(cL, dL, eL, aL, bL, X[8], 13);
    Step3(bL, cL, dL, eL, aL, X[1], 15);
    Step3(aL, bL, cL, dL, eL, X[2], 14);
    Step3(eL, aL, bL, cL, dL, X[7], 8);
    Step3(dL, eL, aL, bL, cL, X[0], 13);
    Step3(cL, dL, eL, aL, bL, X[6], 6);
    Step3(bL, cL, dL, eL, aL, X[13], 5);
    Step3(aL, bL, cL, dL, eL, X[11], 12);
    Step3(eL, aL, bL, cL, dL, X[5], 7);
    Step3(dL, eL, aL, bL, cL, X[12], 5);
    // Left line, round 4
    Step4(cL, dL, eL, aL, bL, X[1], 11);
    Step4(bL, cL, dL, eL, aL, X[9], 12);
    Step4(aL, bL, cL, dL, eL, X[11], 14);
    Step4(eL, aL, bL, cL, dL, X[10], 15);
    Step4(dL, eL, aL, bL, cL, X[0], 14);
    Step4(cL, dL, eL, aL, bL, X[8], 15);
    Step4(bL, cL, dL, eL, aL, X[12], 9);
    Step4(aL, bL, cL, dL, eL, X[4], 8);
    Step4(eL, aL, bL, cL, dL, X[13], 9);
    Step4(dL, eL, aL, bL, cL, X[3], 14);
    Step4(cL, dL, eL, aL, bL, X[7], 5);
    Step4(bL, cL, dL, eL, aL, X[15], 6);
    Step4(aL, bL, cL, dL, eL, X[14], 8);
    Step4(eL, aL, bL, cL, dL, X[5], 6);
    Step4(dL, eL, aL, bL, cL, X[6], 5);
    Step4(cL, dL, eL, aL, bL, X[2], 12);
    // Left line, round 5
    Step5(bL, cL, dL, eL, aL, X[4], 9);
    Step5(aL, bL, cL, dL, eL, X[0], 15);
    Step5(eL, aL, bL, cL, dL, X[5], 5);
    Step5(dL, eL, aL, bL, cL, X[9], 11);
    Step5(cL, dL, eL, aL, bL, X[7], 6);
    Step5(bL, cL, dL, eL, aL, X[12], 8);
    Step5(aL, bL, cL, dL, eL, X[2], 13);
    Step5(eL, aL, bL, cL, dL, X[10], 12);
    Step5(dL, eL, aL, bL, cL, X[14], 5);
    Step5(cL, dL, eL, aL, bL, X[1], 12);
    Step5(bL, cL, dL, eL, aL, X[3], 13);
    Step5(aL, bL, cL, dL, eL, X[8], 14);
    Step5(eL, aL, bL, cL, dL, X[11], 11);
    Step5(dL, eL, aL, bL, cL, X[6], 8);
    Step5(cL, dL, eL, aL, bL, X[15], 5);
    Step5(bL, cL, dL, eL, aL, X[13], 6);

    // Right line, round 1
    Step5R(aR, bR, cR, dR, eR, X[5], 8);
    Step5R(eR, aR, bR, cR, dR, X[14], 9);
    Step5R(dR, eR, aR, bR, cR, X[7], 9);
    Step5R(cR, dR, eR, aR, bR, X[0], 11);
    Step5R(bR, cR, dR, eR, aR, X[9], 13);
    Step5R(aR, bR, cR, dR, eR, X[2], 15);
    Step5R(eR, aR, bR, cR, dR, X[11], 15);
    Step5R(dR, eR, aR, bR, cR, X[4], 5);
    Step5R(cR, dR, eR, aR, bR, X[13], 7);
    Step5R(bR, cR, dR, eR, aR, X[6], 7);
    Step5R(aR, bR, cR, dR, eR, X[15], 8);
    Step5R(eR, aR, bR, cR, dR, X[8], 11);
    Step5R(dR, eR, aR, bR, cR, X[1], 14);
    Step5R(cR, dR, eR, aR, bR, X[10], 14);
    Step5R(bR, cR, dR, eR, aR, X[3], 12);
    Step5R(aR, bR, cR, dR, eR, X[12], 6);
    // Right line, round 2
    Step4R(eR, aR, bR, cR, dR, X[6], 9);
    Step4R(dR, eR, aR, bR, cR, X[11], 13);
    Step4R(cR, dR, eR, aR, bR, X[3], 15);
    Step4R(bR, cR, dR, eR, aR, X[7], 7);
    Step4R(aR, bR, cR, dR, eR, X[0], 12);
    Step4R(eR, aR, bR, cR, dR, X[13], 8);
    Step4R(dR, eR, aR, bR, cR, X[5], 9);
    Step4R(cR, dR, eR, aR, bR, X[10], 11);
    Step4R(bR, cR, dR, eR, aR, X[14], 7);
    Step4R(aR, bR, cR, dR, eR, X[15], 7);
    Step4R(eR, aR, bR, cR, dR, X[8], 12);
    Step4R(dR, eR, aR, bR, cR, X[12], 7);
    Step4R(cR, dR, eR, aR, bR, X[4], 6);
    Step4R(bR, cR, dR, eR, aR, X[9], 15);
    Step4R(aR, bR, cR, dR, eR, X[1], 13);
    Step4R(eR, aR, bR, cR, dR, X[2], 11);
    // Right line, round 3
    Step3R(dR, eR, aR, bR, cR, X[15], 9);
    Step3R(cR, dR, eR, aR, bR, X[5], 7);
    Step3R(bR, cR, dR, eR, aR, X[1], 15);
    Step3R(aR, bR, cR, dR, eR, X[3], 11);
    Step3R(eR, aR, bR, cR, dR, X[7], 8);
    Step3R(dR, eR, aR, bR, cR, X[14], 6);
    Step3R(cR, dR, eR, aR, bR, X[6], 6);
    Step3R(bR, cR, dR, eR, aR, X[9], 14);
    Step3R(aR, bR, cR, dR, eR, X[11], 12);
    Step3R(eR, aR, bR, cR, dR, X[8], 13);
    Step3R(dR, eR, aR, bR, cR, X[12], 5);
    Step3R(cR, dR, eR, aR, bR, X[2], 14);
    Step3R(bR, cR, dR, eR, aR, X[10], 13);
    Step3R(aR, bR, cR, dR, eR, X[0], 13);
    Step3R(eR, aR, bR, cR, dR, X[4], 7);
    Step3R(dR, eR, aR, bR, cR, X[13], 5);
    // Right line, round 4
    Step2R(cR, dR, eR, aR, bR, X[8], 15);
    Step2R(bR, cR, dR, eR, aR, X[6], 5);
    Step2R(aR, bR, cR, dR, eR, X[4], 8);
    Step2R(eR, aR, bR, cR, dR, X[1], 11);
    Step2R(dR, eR, aR, bR, cR, X[3], 14);
    Step2R(cR, dR, eR, aR, bR, X[11], 14);
    Step2R(bR, cR, dR, eR, aR, X[15], 6);
    Step2R(aR, bR, cR, dR, eR, X[0], 14);
    Step2R(eR, aR, bR, cR, dR, X[5], 6);
    Step2R(dR, eR, aR, bR, cR, X[12], 9);
    Step2R(cR, dR, eR, aR, bR, X[2], 12);
    Step2R(bR, cR, dR, eR, aR, X[13], 9);
    Step2R(aR, bR, cR, dR, eR, X[9], 12);
    Step2R(eR, aR, bR, cR, dR, X[7], 5);
    Step2R(dR, eR, aR, bR, cR, X[10], 15);
    Step2R(cR, dR, eR, aR, bR, X[14], 8);
    // Right line, round 5
    Step1(bR, cR, dR, eR, aR, X[12], 8);
    Step1(aR, bR, cR, dR, eR, X[15], 5);
    Step1(eR, aR, bR, cR, dR, X[10], 12);
    Step1(dR, eR, aR, bR, cR, X[4], 9);
    Step1(cR, dR, eR, aR, bR, X[1], 12);
    Step1(bR, cR, dR, eR, aR, X[5], 5);
    Step1(aR, bR, cR, dR, eR, X[8], 14);
    Step1(eR, aR, bR, cR, dR, X[7], 6);
    Step1(dR, eR, aR, bR, cR, X[6], 8);
    Step1(cR, dR, eR, aR, bR, X[2], 13);
    Step1(bR, cR, dR, eR, aR, X[13], 6);
    Step1(aR, bR, cR, dR, eR, X[14], 5);
    Step1(eR, aR, bR, cR, dR, X[0], 15);
    Step1(dR, eR, aR, bR, cR, X[3], 13);
    Step1(cR, dR, eR, aR, bR, X[9], 11);
    Step1(bR, cR, dR, eR, aR, X[11], 11);

    const DWORD t = h1 + cL + dR;
    h1 = h2 + dL + eR;
    h2 = h3 + eL + aR;
    h3 = h4 + aL + bR;
    h4 = h0 + bL + cR;
    h0 = t;
}

}  // namespace

void Ripemd160CompressBlocks(DWORD (&state)[5], const unsigned char* blocks, std::size_t count) {
    DWORD h0 = state[0], h1 = state[1], h2 = state[2], h3 = state[3], h4 = state[4];
    for (; count != 0; --count, blocks += 64) {
        DWORD X[16];
        LoadBlock(X, blocks);
        CompressBlock(h0, h1, h2, h3, h4, X);
    }
    state[0] = h0;
    state[1] = h1;
    state[2] = h2;
    state[3] = h3;
    state[4] = h4;
}

void Ripemd160WriteDigest(const DWORD (&state)[5], unsigned char* digest, char* text) {
    // Each state word little-endian, h0 first; two uppercase hex digits a byte.
    static const char hexDigits[] = "0123456789ABCDEF";
    for (int i = 0; i < kDigestSize; ++i) {
        digest[i] = static_cast<unsigned char>(state[i / 4] >> (8 * (i % 4)));
        text[2 * i] = hexDigits[digest[i] >> 4];
        text[2 * i + 1] = hexDigits[digest[i] & 0x0F];
    }
    text[2 * kDigestSize] = '\0';
}

Ripemd160::Ripemd160() : X{}, fed(0) { Init(); }

Ripemd160::~Ripemd160() {}

void Ripemd160::Init() {
    h0 = kRipemd160InitialState[0];
    h1 = kRipemd160InitialState[1];
    h2 = kRipemd160InitialState[2];
    h3 = kRipemd160InitialState[3];
    h4 = kRipemd160InitialState[4];
}

void Ripemd160::Compress() { CompressBlock(h0, h1, h2, h3, h4, X); }

void Ripemd160::Finish(const unsigned char* tail, DWORD lengthLow, DWORD lengthHigh) {
    std::memset(X, 0, sizeof X);
    for (DWORD i = 0; i < lengthLow % 64; ++i) {
        X[i / 4] ^= DWORD(tail[i]) << (8 * (i % 4));
    }
    // The single 0x80 byte right after the message.
    X[(lengthLow / 4) % 16] ^= DWORD(1) << (8 * (lengthLow % 4) + 7);
    if (lengthLow % 64 > 55) {
        // No room left for the length.
        Compress();
        std::memset(X, 0, sizeof X);
    }
    // The length in bits, low word first.
    X[14] = lengthLow << 3;
    X[15] = (lengthLow >> 29) | (lengthHigh << 3);
    Compress();
}

void Ripemd160::Begin() {
    Init();
    fed = 0;
}

void Ripemd160::Feed(const unsigned char* data, MessageLength length) {
    if (data == nullptr || length == 0) {
        return;
    }
    unsigned pending = static_cast<unsigned>(fed % 64);
    fed += length;
    if (pending != 0) {
        // Top up the partial block the last feed left.
        const unsigned room = 64 - pending;
        const unsigned taken = length < room ? static_cast<unsigned>(length) : room;
        StoreBytes(X, pending, data, taken);
        if (taken < room) {
            return;
        }
        Compress();
        data += taken;
        length -= taken;
    }
    for (; length >= 64; data += 64, length -= 64) {
        LoadBlock(X, data);
        Compress();
    }
    StoreBytes(X, 0, data, static_cast<unsigned>(length));
}

void Ripemd160::End(unsigned char* digest, char* text) {
    if (digest == nullptr || text == nullptr) {
        return;
    }
    // Finish pads from a tail in memory and clears the block first: the waiting bytes move out.
    unsigned char tail[64];
    const unsigned pending = static_cast<unsigned>(fed % 64);
    for (unsigned i = 0; i < pending; ++i) {
        tail[i] = static_cast<unsigned char>(X[i / 4] >> (8 * (i % 4)));
    }
    Finish(tail, static_cast<DWORD>(fed), static_cast<DWORD>(fed >> 32));

    const DWORD state[5] = {h0, h1, h2, h3, h4};
    Ripemd160WriteDigest(state, digest, text);
}

void Ripemd160::Digest(const unsigned char* data, MessageLength length, unsigned char* digest,
                       char* text) {
    if (data == nullptr || digest == nullptr || text == nullptr) {
        return;
    }
    std::memset(digest, 0, kDigestSize);
    std::memset(text, 0, kDigestTextSize);
    Begin();
    Feed(data, length);
    End(digest, text);
}
