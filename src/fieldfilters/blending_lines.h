// Internal: vertical blending's SSE2 lines, written once over the width W
// of simd_vec.h. blending_sse2.cpp instantiates them with sse2::Vec16,
// blending_avx2.cpp with avx2::Vec32: the templates are static and every
// width is a type of one instruction set, so each file keeps its own
// copies built with its own flags.
//
// Both formulas work byte by byte, so a wider step gives the bytes of two
// narrower ones, and a line ends with one step of each narrower width that
// remains (EachStep). Four lines are blended per pass along a row: each
// column step loads the six source lines once for the four outputs,
// instead of three lines per output.
#ifndef STROVEX_FIELDFILTERS_BLENDING_LINES_H
#define STROVEX_FIELDFILTERS_BLENDING_LINES_H

#include <stddef.h>
#include <stdint.h>

#include "frame/simd_vec.h"

namespace strovex {

// (c + (a + b + 1)/2 + 1)/2 per byte: the luma and Packed422 lines.
struct BlendRounding {
  static constexpr ptrdiff_t kLeast = 16;  // the lines' group
  template <typename S>
  static inline typename S::V Of(typename S::V a, typename S::V c, typename S::V b) {
    return S::AvgU8(c, S::AvgU8(a, b));
  }
};

// a/4 + c/2 + b/4 per byte, rounded down each (the MMX formula, for the
// Planar420 chroma lines, a multiple of 8 bytes), by two rounding averages
// that never round: with A = 4 (a/4) and B = 4 (b/4), (A + B + 1)/2 is the
// even number 2 (a/4 + b/4); with C = 2 (c/2), the average of that and C is
// a/4 + b/4 + c/2, since their sum is even too.
struct BlendQuarters {
  static constexpr ptrdiff_t kLeast = 8;
  template <typename S>
  static inline typename S::V Of(typename S::V a, typename S::V c, typename S::V b) {
    const typename S::V fc = S::Set8(static_cast<int8_t>(0xFC));
    const typename S::V quarters = S::AvgU8(S::And(a, fc), S::And(b, fc));
    return S::AvgU8(quarters, S::And(c, S::Set8(static_cast<int8_t>(0xFE))));
  }
};

// kRows output lines from `out`, one step of width S at `c` (src of the
// first).
template <typename S, typename Blend, int kRows>
static inline void BlendColumn(const uint8_t* c, uint8_t* out, ptrdiff_t stride) {
  typename S::V k[kRows + 2];
  for (int j = 0; j < kRows + 2; ++j) k[j] = S::Load(c + (j - 1) * stride);
  for (int r = 0; r < kRows; ++r) S::Store(out + r * stride, Blend::template Of<S>(k[r], k[r + 1], k[r + 2]));
}

// Blends lines 1 .. lines - 2, n bytes each (see BlendLinesFn).
template <typename W, typename Blend>
static inline void BlendLines(const uint8_t* src, uint8_t* dst, ptrdiff_t lines, ptrdiff_t stride, ptrdiff_t n) {
  ptrdiff_t y = 1;
  for (; y + 4 < lines; y += 4) {
    const uint8_t* c = src + y * stride;
    uint8_t* out = dst + y * stride;
    EachStep<W, Blend::kLeast>(
        0, n, [=](auto s, ptrdiff_t i) { BlendColumn<decltype(s), Blend, 4>(c + i, out + i, stride); });
  }
  for (; y + 1 < lines; ++y) {
    const uint8_t* c = src + y * stride;
    uint8_t* out = dst + y * stride;
    EachStep<W, Blend::kLeast>(
        0, n, [=](auto s, ptrdiff_t i) { BlendColumn<decltype(s), Blend, 1>(c + i, out + i, stride); });
  }
}

}  // namespace strovex

#endif
