// Internal: chroma correction's SSE2 lines, written once over the width W
// of simd_vec.h. chroma_sse2.cpp instantiates them with sse2::Vec16,
// chroma_avx2.cpp with avx2::Vec32: the templates are static and every
// width is a type of one instruction set, so each file keeps its own
// copies built with its own flags. Every step works byte by byte, so a
// wider step gives the bytes of two narrower ones; a line ends with one
// step of each narrower width that remains (EachStep). No per-byte branch:
// the in-place Planar420 correction runs at about the speed of copying the
// chroma block.
#ifndef STROVEX_CHROMA_CHROMA_LINES_H
#define STROVEX_CHROMA_CHROMA_LINES_H

#include <stddef.h>
#include <stdint.h>

#include "frame/simd_vec.h"

namespace strovex {

// Planar420: the rounding-up average of the lines above and below (see
// ChromaKernels::average_lines); a chroma pitch is a multiple of 8 on the
// SSE2 path, so a line may end with an 8-byte step.
template <typename W>
static inline void ChromaAverageLines(const uint8_t* above, uint8_t* out, ptrdiff_t stride, ptrdiff_t count,
                                      ptrdiff_t n) {
  for (ptrdiff_t k = 0; k < count; ++k, above += 2 * stride, out += 2 * stride) {
    const uint8_t* a = above;
    const uint8_t* b = above + 2 * stride;
    uint8_t* o = out;
    EachStep<W, 8>(0, n, [=](auto w, ptrdiff_t i) {
      typedef decltype(w) S;
      S::Store(o + i, AverageCeil<S>(S::Load(a + i), S::Load(b + i)));
    });
  }
}

// The three rewritten lines of one step of width S from the reference
// lines at `ref_a` and `ref_b`: a1 + a2 + b2, then twice - a2 + b2
// (subtracting first keeps every step inside 0..253, so none saturates),
// merged into the luma of dst by mask rather than skipped, so the loop has
// no per-pixel branch.
template <typename S>
static inline void ChromaMixStep(const uint8_t* ref_a, const uint8_t* ref_b, uint8_t* l1, ptrdiff_t stride) {
  typedef typename S::V V;
  const V chroma = S::Set16(static_cast<int16_t>(0xFF00));  // odd bytes
  const V a = S::Load(ref_a), b = S::Load(ref_b);
  const V a1 = Half<S>(a), a2 = Quarter<S>(a), b2 = Quarter<S>(b);
  const V v1 = S::AddsU8(S::AddsU8(a1, a2), b2);
  const V v2 = S::AddsU8(S::SubsU8(v1, a2), b2);
  const V v3 = S::AddsU8(S::SubsU8(v2, a2), b2);
  uint8_t* l2 = l1 + stride;
  uint8_t* l3 = l2 + stride;
  S::Store(l1, S::Blend(chroma, v1, S::Load(l1)));
  S::Store(l2, S::Blend(chroma, v2, S::Load(l2)));
  S::Store(l3, S::Blend(chroma, v3, S::Load(l3)));
}

// Packed422: the three mixes of each group of lines (see
// ChromaKernels::mix_lines).
template <typename W>
static inline void ChromaMixLines(const uint8_t* ref, uint8_t* out, ptrdiff_t stride, ptrdiff_t count, ptrdiff_t n) {
  for (ptrdiff_t k = 0; k < count; ++k) {
    const uint8_t* a = ref + 4 * k * stride;
    const uint8_t* b = a + 4 * stride;
    uint8_t* l1 = out + 4 * k * stride;
    EachStep<W, 16>(0, n, [=](auto w, ptrdiff_t i) { ChromaMixStep<decltype(w)>(a + i, b + i, l1 + i, stride); });
  }
}

}  // namespace strovex

#endif
