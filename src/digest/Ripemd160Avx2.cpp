// Eight lanes in the 256-bit registers of AVX2. Built for AVX2 alone (cmake/LaneKernels.cmake):
// nothing else may live in this file.
#include <immintrin.h>

#include "digest/LaneKernels.h"
#include "digest/LaneSteps.h"

namespace {

struct Avx2 {
    using V = __m256i;
    static V Add(V a, V b) { return _mm256_add_epi32(a, b); }
    static V Splat(std::uint32_t k) { return _mm256_set1_epi32(static_cast<int>(k)); }
    template <int s>
    static V Rotl(V a) { return _mm256_or_si256(_mm256_slli_epi32(a, s), _mm256_srli_epi32(a, 32 - s)); }
    static V Not(V a) { return _mm256_xor_si256(a, _mm256_set1_epi32(-1)); }
    static V F1(V x, V y, V z) { return _mm256_xor_si256(_mm256_xor_si256(x, y), z); }
    // x selects y or z: ((y ^ z) & x) ^ z.
    static V F2(V x, V y, V z) { return _mm256_xor_si256(_mm256_and_si256(_mm256_xor_si256(y, z), x), z); }
    static V F3(V x, V y, V z) { return _mm256_xor_si256(_mm256_or_si256(x, Not(y)), z); }
    // z selects x or y: the two terms share no bit. andnot(a, b) is ~a & b.
    static V F4(V x, V y, V z) { return _mm256_or_si256(_mm256_and_si256(x, z), _mm256_andnot_si256(z, y)); }
    static V F5(V x, V y, V z) { return _mm256_xor_si256(x, _mm256_or_si256(y, Not(z))); }
};

// Eight rows of eight words (one half of each lane's block) turned into eight vectors of one word
// from every lane: an 8 x 8 transpose in three rounds of shuffles.
[[gnu::always_inline]] inline void Transpose(const __m256i (&row)[8], __m256i* x) {
    __m256i pair[8], quad[8];
    for (int j = 0; j < 4; ++j) {
        pair[2 * j] = _mm256_unpacklo_epi32(row[2 * j], row[2 * j + 1]);
        pair[2 * j + 1] = _mm256_unpackhi_epi32(row[2 * j], row[2 * j + 1]);
    }
    // Rows 4g..4g+3: quad[4g + k] holds word k + 4c of the four rows in half c.
    for (int g = 0; g < 2; ++g) {
        quad[4 * g + 0] = _mm256_unpacklo_epi64(pair[4 * g], pair[4 * g + 2]);
        quad[4 * g + 1] = _mm256_unpackhi_epi64(pair[4 * g], pair[4 * g + 2]);
        quad[4 * g + 2] = _mm256_unpacklo_epi64(pair[4 * g + 1], pair[4 * g + 3]);
        quad[4 * g + 3] = _mm256_unpackhi_epi64(pair[4 * g + 1], pair[4 * g + 3]);
    }
    for (int k = 0; k < 4; ++k) {
        x[k] = _mm256_permute2x128_si256(quad[k], quad[4 + k], 0x20);
        x[k + 4] = _mm256_permute2x128_si256(quad[k], quad[4 + k], 0x31);
    }
}

[[gnu::always_inline]] inline void LoadWords(const unsigned char* const* block, __m256i (&x)[16]) {
    __m256i low[8], high[8];
    for (int i = 0; i < 8; ++i) {
        low[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block[i]));
        high[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block[i] + 32));
    }
    Transpose(low, x);
    Transpose(high, x + 8);
}

}  // namespace

void CompressLanesAvx2(LaneState& state, const unsigned char** block, const std::size_t* step,
                       std::size_t count) {
    __m256i h[5];
    for (int k = 0; k < 5; ++k) h[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(state.h[k]));
    for (; count != 0; --count) {
        __m256i x[16];
        LoadWords(block, x);
        CompressBlock<Avx2>(h, x);
        for (int i = 0; i < 8; ++i) block[i] += step[i];
    }
    for (int k = 0; k < 5; ++k) _mm256_store_si256(reinterpret_cast<__m256i*>(state.h[k]), h[k]);
}
