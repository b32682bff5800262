// The RIPEMD-160 compression function over a vector of lanes, written once for every instruction
// set: each kernel file includes it with its own Ops (the vector type and its add, rotate, and
// boolean functions). Everything here has internal linkage, so that each file keeps its own copy,
// compiled for its own instruction set, and no copy built for AVX-512 can stand in for another.
#pragma once

#include <cstdint>
#include <utility>

namespace {

// Which message word each step reads, and by how much it rotates: the left line, then the right.
constexpr int kLeftWord[80] = {
    0, 1, 2,  3,  4,  5,  6,  7,  8, 9, 10, 11, 12, 13, 14, 15,
    7, 4, 13, 1,  10, 6,  15, 3,  12, 0, 9,  5,  2,  14, 11, 8,
    3, 10, 14, 4, 9,  15, 8,  1,  2, 7, 0,  6,  13, 11, 5,  12,
    1, 9, 11, 10, 0,  8,  12, 4,  13, 3, 7,  15, 14, 5,  6,  2,
    4, 0, 5,  9,  7,  12, 2,  10, 14, 1, 3,  8,  11, 6,  15, 13};
constexpr int kRightWord[80] = {
    5,  14, 7,  0, 9, 2,  11, 4,  13, 6,  15, 8,  1,  10, 3, 12,
    6,  11, 3,  7, 0, 13, 5,  10, 14, 15, 8,  12, 4,  9,  1, 2,
    15, 5,  1,  3, 7, 14, 6,  9,  11, 8,  12, 2,  10, 0,  4, 13,
    8,  6,  4,  1, 3, 11, 15, 0,  5,  12, 2,  13, 9,  7,  10, 14,
    12, 15, 10, 4, 1, 5,  8,  7,  6,  2,  13, 14, 0,  3,  9, 11};
constexpr int kLeftShift[80] = {
    11, 14, 15, 12, 5,  8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,
    7,  6,  8,  13, 11, 9,  7,  15, 7,  12, 15, 9,  11, 7,  13, 12,
    11, 13, 6,  7,  14, 9,  13, 15, 14, 8,  13, 6,  5,  12, 7,  5,
    11, 12, 14, 15, 14, 15, 9,  8,  9,  14, 5,  6,  8,  6,  5,  12,
    9,  15, 5,  11, 6,  8,  13, 12, 5,  12, 13, 14, 11, 8,  5,  6};
constexpr int kRightShift[80] = {
    8,  9,  9,  11, 13, 15, 15, 5,  7,  7,  8,  11, 14, 14, 12, 6,
    9,  13, 15, 7,  12, 8,  9,  11, 7,  7,  12, 7,  6,  15, 13, 11,
    9,  7,  15, 11, 8,  6,  6,  14, 12, 13, 5,  14, 13, 13, 7,  5,
    15, 5,  8,  11, 14, 14, 6,  14, 6,  9,  12, 9,  12, 5,  15, 8,
    8,  5,  12, 9,  12, 5,  14, 6,  8,  13, 6,  5,  15, 13, 11, 11};
constexpr std::uint32_t kLeftConstant[5] = {0x00000000u, 0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu,
                                            0xA953FD4Eu};
constexpr std::uint32_t kRightConstant[5] = {0x50A28BE6u, 0x5C4DD124u, 0x6D703EF3u, 0x7A6D76E9u,
                                             0x00000000u};

// Boolean function n (1 to 5) of the published definition.
template <class Ops, int n>
[[gnu::always_inline]] inline typename Ops::V Boolean(typename Ops::V x, typename Ops::V y,
                                                      typename Ops::V z) {
    if constexpr (n == 1) return Ops::F1(x, y, z);
    else if constexpr (n == 2) return Ops::F2(x, y, z);
    else if constexpr (n == 3) return Ops::F3(x, y, z);
    else if constexpr (n == 4) return Ops::F4(x, y, z);
    else return Ops::F5(x, y, z);
}

// Step i of one line: a = rotl(a + f(b, c, d) + X[r] + K, s) + e, then c = rotl(c, 10). The roles
// move one variable on each step, so step i's a is v[-i mod 5], and no value is moved.
template <class Ops, bool right, int i>
[[gnu::always_inline]] inline void Step(typename Ops::V (&v)[5], const typename Ops::V (&x)[16]) {
    constexpr int round = i / 16;
    constexpr int function = right ? 5 - round : round + 1;
    constexpr std::uint32_t constant = right ? kRightConstant[round] : kLeftConstant[round];
    constexpr int word = right ? kRightWord[i] : kLeftWord[i];
    constexpr int shift = right ? kRightShift[i] : kLeftShift[i];
    constexpr int a = (5 - i % 5) % 5, b = (a + 1) % 5, c = (a + 2) % 5, d = (a + 3) % 5,
                  e = (a + 4) % 5;
    // The message word and constant first: they do not wait for b, which the last step produced.
    typename Ops::V t = Ops::Add(v[a], x[word]);
    if constexpr (constant != 0) t = Ops::Add(t, Ops::Splat(constant));
    t = Ops::Add(t, Boolean<Ops, function>(v[b], v[c], v[d]));
    v[a] = Ops::Add(Ops::template Rotl<shift>(t), v[e]);
    v[c] = Ops::template Rotl<10>(v[c]);
}

// Both lines, step by step side by side: they are independent until the end, and each step
// waits on the one before it in its line, so two chains in flight keep the vector units busy.
template <class Ops, int... i>
[[gnu::always_inline]] inline void Lines(typename Ops::V (&l)[5], typename Ops::V (&r)[5],
                                         const typename Ops::V (&x)[16],
                                         std::integer_sequence<int, i...>) {
    ((Step<Ops, false, i>(l, x), Step<Ops, true, i>(r, x)), ...);
}

// One block in every lane: h is the lanes' chaining state, word by word; x the block's sixteen
// words, word by word.
template <class Ops>
[[gnu::always_inline]] inline void CompressBlock(typename Ops::V (&h)[5],
                                                 const typename Ops::V (&x)[16]) {
    typename Ops::V l[5] = {h[0], h[1], h[2], h[3], h[4]};
    typename Ops::V r[5] = {h[0], h[1], h[2], h[3], h[4]};
    Lines<Ops>(l, r, x, std::make_integer_sequence<int, 80>());
    const typename Ops::V t = Ops::Add(h[1], Ops::Add(l[2], r[3]));
    h[1] = Ops::Add(h[2], Ops::Add(l[3], r[4]));
    h[2] = Ops::Add(h[3], Ops::Add(l[4], r[0]));
    h[3] = Ops::Add(h[4], Ops::Add(l[0], r[1]));
    h[4] = Ops::Add(h[0], Ops::Add(l[1], r[2]));
    h[0] = t;
}

}  // namespace
