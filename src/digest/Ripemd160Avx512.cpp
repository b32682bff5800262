// Sixteen lanes in the 512-bit registers of AVX-512, its foundation subset only (adds, rotations,
// the three-input boolean instruction, shuffles). Built for that subset alone
// (cmake/LaneKernels.cmake): nothing else may live in this file.
#include <immintrin.h>

#include "digest/LaneKernels.h"
#include "digest/LaneSteps.h"

namespace {

struct Avx512 {
    using V = __m512i;
    static V Add(V a, V b) { return _mm512_add_epi32(a, b); }
    static V Splat(std::uint32_t k) { return _mm512_set1_epi32(static_cast<int>(k)); }
    template <int s>
    static V Rotl(V a) { return _mm512_rol_epi32(a, s); }
    // Each function as the three-input instruction's truth table over x = 0xF0, y = 0xCC, z = 0xAA.
    static V F1(V x, V y, V z) { return _mm512_ternarylogic_epi32(x, y, z, 0x96); }  // x ^ y ^ z
    static V F2(V x, V y, V z) { return _mm512_ternarylogic_epi32(x, y, z, 0xCA); }  // x ? y : z
    static V F3(V x, V y, V z) { return _mm512_ternarylogic_epi32(x, y, z, 0x59); }  // (x | ~y) ^ z
    static V F4(V x, V y, V z) { return _mm512_ternarylogic_epi32(x, y, z, 0xE4); }  // z ? x : y
    static V F5(V x, V y, V z) { return _mm512_ternarylogic_epi32(x, y, z, 0x2D); }  // x ^ (y | ~z)
};

// The sixteen lanes' blocks, one row of sixteen words each, turned into sixteen vectors of one
// word from every lane: a 16 x 16 transpose in three rounds of shuffles.
[[gnu::always_inline]] inline void LoadWords(const unsigned char* const* block, __m512i (&x)[16]) {
    __m512i row[16], pair[16], quad[16];
    for (int i = 0; i < 16; ++i) row[i] = _mm512_loadu_si512(block[i]);
    // Rows 2j, 2j+1 interleaved: words {0,1}, then {2,3}, of each 128-bit quarter.
    for (int j = 0; j < 8; ++j) {
        pair[2 * j] = _mm512_unpacklo_epi32(row[2 * j], row[2 * j + 1]);
        pair[2 * j + 1] = _mm512_unpackhi_epi32(row[2 * j], row[2 * j + 1]);
    }
    // Rows 4g..4g+3: quad[4g + k] holds word k + 4c of the four rows in quarter c.
    for (int g = 0; g < 4; ++g) {
        quad[4 * g + 0] = _mm512_unpacklo_epi64(pair[4 * g], pair[4 * g + 2]);
        quad[4 * g + 1] = _mm512_unpackhi_epi64(pair[4 * g], pair[4 * g + 2]);
        quad[4 * g + 2] = _mm512_unpacklo_epi64(pair[4 * g + 1], pair[4 * g + 3]);
        quad[4 * g + 3] = _mm512_unpackhi_epi64(pair[4 * g + 1], pair[4 * g + 3]);
    }
    // Quarter c of each group's quad[k] side by side is word k + 4c of all sixteen rows.
    for (int k = 0; k < 4; ++k) {
        const __m512i low01 = _mm512_shuffle_i32x4(quad[k], quad[4 + k], 0x44);
        const __m512i high01 = _mm512_shuffle_i32x4(quad[k], quad[4 + k], 0xEE);
        const __m512i low23 = _mm512_shuffle_i32x4(quad[8 + k], quad[12 + k], 0x44);
        const __m512i high23 = _mm512_shuffle_i32x4(quad[8 + k], quad[12 + k], 0xEE);
        x[k] = _mm512_shuffle_i32x4(low01, low23, 0x88);
        x[k + 4] = _mm512_shuffle_i32x4(low01, low23, 0xDD);
        x[k + 8] = _mm512_shuffle_i32x4(high01, high23, 0x88);
        x[k + 12] = _mm512_shuffle_i32x4(high01, high23, 0xDD);
    }
}

}  // namespace

void CompressLanesAvx512(LaneState& state, const unsigned char** block, const std::size_t* step,
                         std::size_t count) {
    __m512i h[5];
    for (int k = 0; k < 5; ++k) h[k] = _mm512_load_si512(state.h[k]);
    for (; count != 0; --count) {
        __m512i x[16];
        LoadWords(block, x);
        CompressBlock<Avx512>(h, x);
        for (int i = 0; i < 16; ++i) block[i] += step[i];
    }
    for (int k = 0; k < 5; ++k) _mm512_store_si512(state.h[k], h[k]);
}
