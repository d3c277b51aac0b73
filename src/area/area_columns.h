// Internal: the comb test and the direction search of the area-based SSE2
// path, written once over the width W of simd_vec.h. area_sse2.cpp walks
// its columns with sse2::Vec16, area_avx2.cpp with avx2::Vec32 (and
// avx2::Vec16 for a last odd group): the templates are static and every
// width is a type of one instruction set, so each file keeps its own
// copies built with its own flags. Every operation stays within 16-bit
// lanes, so each 128-bit half of a wider column computes exactly what a
// 16-byte column computes.
#ifndef STROVEX_AREA_AREA_COLUMNS_H
#define STROVEX_AREA_AREA_COLUMNS_H

#include <stddef.h>
#include <stdint.h>

#include "frame/simd_vec.h"

namespace strovex {

// The constants of a walk, built once per call.
template <typename W>
struct Constants {
  typename W::V weight;     // edge_weight in 16-bit lanes
  typename W::V threshold;  // comb_threshold in 16-bit lanes
};

template <typename W>
static inline Constants<W> MakeConstants(int32_t comb_threshold, int32_t edge_weight) {
  Constants<W> k;
  k.weight = W::Set16(static_cast<int16_t>(edge_weight));
  k.threshold = W::Set16(static_cast<int16_t>(comb_threshold));
  return k;
}

// (v & 0xFF) >> 1 and (v >> 8) >> 1 in every 16-bit lane, without a mask
// constant.
template <typename W>
static inline typename W::V EvenHalves(typename W::V v) {
  return W::template Srli16<9>(W::template Slli16<8>(v));
}
template <typename W>
static inline typename W::V OddHalves(typename W::V v) {
  return W::template Srli16<9>(v);
}

// The comb score (a - b) * (c - b) - P(c - a) of a sample b between a and
// c, from u = a - b and v = c - b (c - a = v - u), all modulo 2^16 as the
// path computes it: P(t) = ((t * t * edge_weight) mod 2^16) >> 5. Negating
// both u and v changes neither the product nor the square, so
// Score(-u, -v) is the same score.
template <typename W>
static inline typename W::V Score(typename W::V u, typename W::V v, typename W::V weight) {
  const typename W::V t = W::Sub16(v, u);
  const typename W::V edge = W::template Srli16<5>(W::Mullo16(W::Mullo16(t, t), weight));
  return W::Sub16(W::Mullo16(u, v), edge);
}

// What a column carries for one set of lanes from a tested line r to r + 2.
template <typename W>
struct Carried {
  typename W::V x;     // halved samples of line r
  typename W::V up;    // x(r - 1) - x(r)
  typename W::V half;  // halved score of line r - 1
};

// Starts a column at tested line r from the halved samples of lines r - 2,
// r - 1 and r.
template <typename W>
static inline Carried<W> Start(typename W::V x0, typename W::V x1, typename W::V x2, typename W::V weight) {
  Carried<W> c;
  c.x = x2;
  c.up = W::Sub16(x1, x2);
  c.half = W::template Srai16<1>(Score<W>(W::Sub16(x0, x1), W::Sub16(x2, x1), weight));
  return c;
}

// All-ones in the lanes of tested line r whose smoothed score
// s(r) + s(r - 1) / 2 + s(r + 1) / 2 exceeds the threshold (the halves
// each an arithmetic shift, the sums modulo 2^16, the comparison signed),
// from lines r + 1 and r + 2 (the odd or the even bytes); moves `c` on to
// line r + 2. With down = x(r + 1) - x(r) and up2 = x(r + 1) - x(r + 2):
// s(r) = Score(up, down) and s(r + 1) = Score(-down, -up2).
template <bool kOdd, typename W>
static inline typename W::V Combed(typename W::V r3, typename W::V r4, Carried<W>* c, const Constants<W>& k) {
  const typename W::V x3 = kOdd ? OddHalves<W>(r3) : EvenHalves<W>(r3);
  const typename W::V down = W::Sub16(x3, c->x);
  const typename W::V partial = W::Add16(Score<W>(c->up, down, k.weight), c->half);
  c->x = kOdd ? OddHalves<W>(r4) : EvenHalves<W>(r4);
  c->up = W::Sub16(x3, c->x);
  c->half = W::template Srai16<1>(Score<W>(down, c->up, k.weight));
  return W::CmpGt16(W::Add16(partial, c->half), k.threshold);
}

// The direction search at a group of a tested line: `above` and `below`
// point at the group on the lines around it, `step` bytes from sample to
// sample, `allowed` the bytes that may take a direction. A direction d
// (above at x - d, below at x + d; order +1, -1, -2, +2) wins where it
// lowers the best cost by 1 to 127; the best cost follows the minimum
// in every byte. The result is bounded by the bytes above and below.
template <bool kPacked, typename W>
static inline typename W::V Interpolate(const uint8_t* above, const uint8_t* below, typename W::V allowed) {
  const ptrdiff_t step = kPacked ? 2 : 1;
  const typename W::V a = W::Load(above);
  const typename W::V b = W::Load(below);
  typename W::V best = AbsDiff<W>(a, b);
  typename W::V avg = AverageCeil<W>(a, b);
  static const int kOrder[4] = {1, -1, -2, 2};
  for (int d : kOrder) {
    const typename W::V shifted_above = W::Load(above - d * step);
    const typename W::V shifted_below = W::Load(below + d * step);
    const typename W::V cost = AbsDiff<W>(shifted_above, shifted_below);
    const typename W::V wins = W::And(W::CmpGt8(W::SubsU8(best, cost), W::Zero()), allowed);
    avg = W::Blend(wins, AverageCeil<W>(shifted_above, shifted_below), avg);
    best = W::MinU8(best, cost);
  }
  return W::MaxU8(W::MinU8(a, b), W::MinU8(W::MaxU8(a, b), avg));
}

// The output of a group of a tested line with something combed, from its
// word masks: in Planar420 `even` and `odd` cover the even and odd bytes;
// in Packed422 `even` covers the luma bytes and the chroma bytes follow the
// OR of their pair's two luma masks (a 32-bit lane holds a pair); only luma
// bytes take part in the direction search. Kept out of line: the column
// walk then keeps its carried values in registers.
template <bool kPacked, typename W>
__attribute__((noinline)) static void OutputCombedGroup(const uint8_t* line, ptrdiff_t stride, uint8_t* out,
                                                        typename W::V even, typename W::V odd) {
  const typename W::V low = W::Set16(0x00FF);
  const typename W::V m = kPacked
                              ? W::Or(W::template Srli16<8>(even),
                                      W::AndNot(W::CmpEq32(even, W::Zero()), W::Set16(static_cast<int16_t>(0xFF00))))
                              : W::Or(W::template Srli16<8>(even), W::template Slli16<8>(odd));
  const typename W::V allowed = kPacked ? low : W::Set8(-1);
  W::Store(out, W::Blend(m, Interpolate<kPacked, W>(line - stride, line + stride, allowed), W::Load(line)));
}

// A group with nothing combed is the source; skipping its search saves most
// of the work on typical pictures.
template <bool kPacked, typename W>
static inline void OutputGroup(const uint8_t* line, ptrdiff_t stride, uint8_t* out, typename W::V even,
                               typename W::V odd) {
  if (!W::AnyMask(kPacked ? even : W::Or(even, odd)))
    W::Store(out, W::Load(line));
  else
    OutputCombedGroup<kPacked, W>(line, stride, out, even, odd);
}

// The path's average of two lines of `n` bytes (a multiple of 16). With
// kStream the steps whose destination is aligned to their size bypass the
// cache (the others are plain stores), and a store fence ends the line.
template <typename W, bool kStream>
static void AverageLine(const uint8_t* a, const uint8_t* b, uint8_t* out, ptrdiff_t n) {
  EachStep<W, 16>(0, n, [=](auto w, ptrdiff_t i) {
    typedef decltype(w) S;
    const typename S::V v = AverageCeil<S>(S::Load(a + i), S::Load(b + i));
    if (kStream && (reinterpret_cast<uintptr_t>(out + i) & (S::kBytes - 1)) == 0)
      S::Stream(out + i, v);
    else
      S::Store(out + i, v);
  });
  if (kStream) _mm_sfence();
}

}  // namespace strovex

#endif
