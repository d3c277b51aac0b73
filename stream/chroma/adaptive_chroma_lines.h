// Internal: the adaptive chroma step's vector line, written once over the
// width W of the SSE2/AVX2 vocabulary (frame/simd_vec.h).
// adaptive_chroma_sse2.cpp instantiates it with sse2::Vec16 (16 samples
// per step), adaptive_chroma_avx2.cpp with avx2::Vec32 (32): the
// templates are static and every width is a type of one instruction set,
// so each file keeps its own copies built with its own flags.
//
// Every value is the portable row's: the byte operations are exact (the
// averages round half up as the portable row does, the sum of the kept
// lines' differences and its 3/8 or 9/16 are taken in 16 bits (a limit
// packed to 255 from up to 286 changes nothing: any limit of 255 lets
// every value through), the direction costs saturate at
// 255, which changes no choice since a slanted direction is taken only
// when it is cheaper than the vertical one, at most 255). The 16-bit sums
// are unpacked and packed within each 128-bit lane, which keeps the order
// of the bytes at every width.
#ifndef STROVEX_STREAM_CHROMA_ADAPTIVE_CHROMA_LINES_H
#define STROVEX_STREAM_CHROMA_ADAPTIVE_CHROMA_LINES_H

#include <stdint.h>

#include "chroma/adaptive_chroma.h"
#include "chroma/adaptive_chroma_sample.h"
#include "frame/simd_vec.h"

namespace strovex_stream {

// 3 (a + b) / 8 of the 16-bit lanes.
template <typename W>
static inline typename W::V ChromaThreeEighths(typename W::V a, typename W::V b) {
  const typename W::V sum = W::Add16(a, b);
  return W::template Srli16<3>(W::Add16(sum, W::Add16(sum, sum)));
}

// 9 (a + b) / 16 of the 16-bit lanes (at most 286, which packs to 255:
// a limit of 255 or more lets every value through alike).
template <typename W>
static inline typename W::V ChromaNineSixteenths(typename W::V a, typename W::V b) {
  const typename W::V sum = W::Add16(a, b);
  return W::template Srli16<4>(W::Add16(W::template Slli16<3>(sum), sum));
}

// (5 v - nv + 2) / 4 within 0..255: v plus (v - nv + 2) / 4 where v >= nv,
// less (nv - v + 1) / 4 where v < nv, each quotient from a halving and a
// rounded-up average with zero, the sum and difference saturating.
template <typename W>
static inline typename W::V ChromaExtrapolate(typename W::V v, typename W::V nv) {
  const typename W::V up = W::AvgU8(strovex::Half<W>(W::SubsU8(v, nv)), W::Zero());
  const typename W::V down = strovex::Half<W>(W::AvgU8(W::SubsU8(nv, v), W::Zero()));
  return W::SubsU8(W::AddsU8(v, up), down);
}

// Takes (cost, value) of the slanted direction where its cost is lower.
template <typename W>
static inline void ChromaConsider(typename W::V above, typename W::V below, typename W::V* cost, typename W::V* value) {
  typedef typename W::V V;
  const V c = W::AddsU8(strovex::AbsDiff<W>(above, below), W::Set8(4));
  const V keep = W::CmpEq8(W::SubsU8(*cost, c), W::Zero());
  *cost = strovex::Select<W>(keep, *cost, c);
  *value = strovex::Select<W>(keep, *value, W::AvgU8(above, below));
}

// Samples x .. x + W::kBytes - 1, all with both slanted directions inside
// the line.
template <typename W>
static inline typename W::V AdaptiveChromaBlock(const AdaptiveChromaLine& l, int32_t x) {
  typedef typename W::V V;
  const V a = W::Load(l.above + x), b = W::Load(l.below + x);
  const V v = W::Load(l.woven + x), nv = W::Load(l.n_woven + x);
  const V ta = strovex::AbsDiff<W>(a, W::Load(l.n_above + x)), tb = strovex::AbsDiff<W>(b, W::Load(l.n_below + x));
  const V d_own = strovex::Half<W>(strovex::AbsDiff<W>(v, nv));
  const bool average = l.average_centre != 0;
  const V d_kept = average ? W::PackUs16(ChromaThreeEighths<W>(W::UnpackLo8(ta), W::UnpackLo8(tb)),
                                         ChromaThreeEighths<W>(W::UnpackHi8(ta), W::UnpackHi8(tb)))
                           : W::PackUs16(ChromaNineSixteenths<W>(W::UnpackLo8(ta), W::UnpackLo8(tb)),
                                         ChromaNineSixteenths<W>(W::UnpackHi8(ta), W::UnpackHi8(tb)));
  const V d = W::MaxU8(d_own, d_kept);
  const V centre = average ? W::AvgU8(v, nv) : ChromaExtrapolate<W>(v, nv);
  V cost = strovex::AbsDiff<W>(a, b);
  V s = W::AvgU8(a, b);
  ChromaConsider<W>(W::Load(l.above + x - 1), W::Load(l.below + x + 1), &cost, &s);
  ChromaConsider<W>(W::Load(l.above + x + 1), W::Load(l.below + x - 1), &cost, &s);
  return W::MinU8(W::MaxU8(s, W::SubsU8(centre, d)), W::AddsU8(centre, d));
}

// Samples 1 .. width - 2 in blocks, the last block ending at width - 2
// (overlapping the one before it: it is computed before anything is
// stored, so it reads the woven samples even when dst is the woven line,
// and it stores the values the blocks before it stored); the first and
// last sample, and lines too short for a block, by the portable sample
// function.
template <typename W>
static inline void AdaptiveChromaLineOf(const AdaptiveChromaLine& l) {
  constexpr int32_t kStep = static_cast<int32_t>(W::kBytes);
  const int32_t w = l.width;
  if (w <= 0) return;
  AdaptiveChromaSample<W>(l, 0);
  if (w - 2 < kStep) {
    for (int32_t x = 1; x < w; ++x) AdaptiveChromaSample<W>(l, x);
    return;
  }
  const int32_t last = w - 1 - kStep;
  const typename W::V tail = AdaptiveChromaBlock<W>(l, last);
  for (int32_t x = 1; x < last; x += kStep) W::Store(l.dst + x, AdaptiveChromaBlock<W>(l, x));
  W::Store(l.dst + last, tail);
  AdaptiveChromaSample<W>(l, w - 1);
}

}  // namespace strovex_stream

#endif
