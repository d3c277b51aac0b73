// Internal: the SSE2 path's rebuilt lines of motion-adaptive interpolation,
// written once over the width W of simd_vec.h. motion_sse2.cpp
// instantiates them with sse2::Vec16, motion_avx2.cpp with avx2::Vec32:
// the templates are static and every width is a type of one instruction
// set, so each file keeps its own copies built with its own flags. The
// 16-byte borders stay 16-byte steps, and a middle of an odd number of
// 16-byte groups ends with one 16-byte step; a group in which nothing moves
// is woven without its median (with W = Vec32 the test covers the 32
// bytes of a step). Every choice is made with byte masks.
#ifndef STROVEX_MOTION_MOTION_LINES_H
#define STROVEX_MOTION_MOTION_LINES_H

#include <stddef.h>
#include <stdint.h>

#include "frame/simd_vec.h"

namespace strovex {

// Replaces the current choice by the pair (ak, bk) where its difference is
// strictly smaller.
template <typename S>
static inline void Consider(typename S::V ak, typename S::V bk, typename S::V* best_d, typename S::V* best_a) {
  const typename S::V d = S::MinU8(*best_d, AbsDiff<S>(ak, bk));
  const typename S::V keep = S::CmpEq8(d, *best_d);  // the current difference is not larger
  *best_d = d;
  *best_a = S::Blend(keep, *best_a, AverageCeil<S>(ak, bk));
}

// The edge-directed median of the lanes at `a` (line above) and `b` (line
// below); neighbours of the same kind are `s` bytes apart. `d0_keep` masks
// the vertical difference (chroma lanes of Packed422 always keep it).
template <typename S>
static inline typename S::V EdgeDirectedMedian(const uint8_t* a, const uint8_t* b, ptrdiff_t s, typename S::V d0_keep) {
  const typename S::V a0 = S::Load(a), b0 = S::Load(b);
  typename S::V best_d = S::And(AbsDiff<S>(a0, b0), d0_keep);
  typename S::V best_a = AverageCeil<S>(a0, b0);
  // Ties keep the earlier direction of 0, -1, +1, -2, +2.
  Consider<S>(S::Load(a - s), S::Load(b + s), &best_d, &best_a);
  Consider<S>(S::Load(a + s), S::Load(b - s), &best_d, &best_a);
  Consider<S>(S::Load(a - 2 * s), S::Load(b + 2 * s), &best_d, &best_a);
  Consider<S>(S::Load(a + 2 * s), S::Load(b - 2 * s), &best_d, &best_a);
  return S::MinU8(S::MaxU8(best_a, S::MinU8(a0, b0)), S::MaxU8(a0, b0));
}

// One step of the middle at line byte `i`: the median where the mask `m`
// is set, the own bytes elsewhere. The median is worked out only for steps
// in which something moves.
template <typename S>
static inline void MiddleStep(const uint8_t* above, const uint8_t* own, const uint8_t* below, uint8_t* out, ptrdiff_t i,
                              typename S::V m, ptrdiff_t s, typename S::V d0_keep) {
  typename S::V v = S::Load(own + i);
  if (S::AnyMask(m)) v = Select<S>(m, EdgeDirectedMedian<S>(above + i, below + i, s, d0_keep), v);
  S::Store(out + i, v);
}

// The first or last 16 bytes of a line: the average of the lines around.
template <typename W>
static inline void AverageBorder(const uint8_t* a, const uint8_t* b, uint8_t* out) {
  typedef typename Width16<W>::T B;
  B::Store(out, AverageCeil<B>(B::Load(a), B::Load(b)));
}

// A Planar420 line of `width` bytes; its map holds one byte per byte.
template <typename W>
static inline void MotionLinePlanar420(const uint8_t* above, const uint8_t* own, const uint8_t* below,
                                       const uint8_t* map, uint8_t* out, int32_t width) {
  const ptrdiff_t w = width;
  AverageBorder<W>(above, below, out);
  EachStep<W, 16>(16, w - 16, [=](auto step, ptrdiff_t x) {
    typedef decltype(step) S;
    MiddleStep<S>(above, own, below, out, x, S::Load(map + x), 1, S::Set8(-1));
  });
  AverageBorder<W>(above + w - 16, below + w - 16, out + w - 16);
}

// A Packed422 line of `width` pixels; its map holds one byte per pixel,
// doubled to cover the pixel's two bytes (LoadDoubled).
template <typename W>
static inline void MotionLinePacked422(const uint8_t* above, const uint8_t* own, const uint8_t* below,
                                       const uint8_t* map, uint8_t* out, int32_t width) {
  const ptrdiff_t n = 2 * static_cast<ptrdiff_t>(width);
  AverageBorder<W>(above, below, out);
  EachStep<W, 16>(16, n - 16, [=](auto step, ptrdiff_t i) {
    typedef decltype(step) S;
    MiddleStep<S>(above, own, below, out, i, S::LoadDoubled(map + i / 2), 2, S::Set16(0x00FF));
  });
  AverageBorder<W>(above + n - 16, below + n - 16, out + n - 16);
}

}  // namespace strovex

#endif
