// One lane in the general-purpose registers: where only one or two lanes are busy (a large file
// alone, the last of a run), compressing them one after the other costs less than a pass over
// every lane of the vector registers. Built like the rest of the program, for any x86.
#include <cstdint>

#include "digest/LaneKernels.h"
#include "digest/LaneSteps.h"

namespace {

struct Scalar {
    using V = std::uint32_t;
    static V Add(V a, V b) { return a + b; }
    static V Splat(std::uint32_t k) { return k; }
    template <int s>
    static V Rotl(V a) { return (a << s) | (a >> (32 - s)); }
    static V F1(V x, V y, V z) { return x ^ y ^ z; }
    static V F2(V x, V y, V z) { return ((y ^ z) & x) ^ z; }
    static V F3(V x, V y, V z) { return (x | ~y) ^ z; }
    // The two terms share no bit, so adding them equals or-ing them, and the add folds into the step.
    static V F4(V x, V y, V z) { return (x & z) + (y & ~z); }
    static V F5(V x, V y, V z) { return x ^ (y | ~z); }
};

}  // namespace

void CompressLaneScalar(LaneState& state, int lane, const unsigned char* block, std::size_t count) {
    std::uint32_t h[5];
    for (int k = 0; k < 5; ++k) h[k] = state.h[k][lane];
    for (; count != 0; --count, block += 64) {
        std::uint32_t x[16];
        // Little-endian words, whatever the host's order.
        for (int j = 0; j < 16; ++j) {
            x[j] = std::uint32_t{block[4 * j]} | std::uint32_t{block[4 * j + 1]} << 8 |
                   std::uint32_t{block[4 * j + 2]} << 16 | std::uint32_t{block[4 * j + 3]} << 24;
        }
        CompressBlock<Scalar>(h, x);
    }
    for (int k = 0; k < 5; ++k) state.h[k][lane] = h[k];
}
