// The vector bodies of the mocomp kernels, written once over a width W of
// the SSE2/AVX2 vocabulary (frame/simd_vec.h), one sample a byte:
// sse2::Vec16 and sse2::Vec8 in mocomp_sse2.cpp, avx2::Vec32, avx2::Vec16
// and avx2::Vec8 in mocomp_avx2.cpp. Internal linkage: each file compiles
// its own copy with its own instruction set. Every selection mask is 0x00
// or 0xFF per byte (comparisons and their ORs), as W::Blend requires. The
// arithmetic is MissingRunPortable's, sample by sample:
//   - the samples, their absolute differences (the larger saturating
//     difference of the two orders), the rounded averages and the clamp to
//     the temporal range stay bytes: an 8-bit rounded average is AvgU8, an
//     8-bit saturating t - spread and t + spread clamp as the portable
//     min/max do on a value already within 0..255, and a floor average
//     (x + y) >> 1 is the rounded one less the lowest bit of x ^ y;
//   - the direction scores (sums of three differences, up to 765) and the
//     4-tap interpolation are 16-bit, on the bytes widened in two halves
//     (within each 128-bit lane, so that packing the halves again restores
//     the order).
#ifndef STROVEX_STREAM_MOCOMP_MOCOMP_X86_H
#define STROVEX_STREAM_MOCOMP_MOCOMP_X86_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "frame/simd_vec.h"
#include "mocomp/mocomp.h"

namespace strovex_stream {
namespace {

// The number of samples in a step of W.
template <typename W>
constexpr int32_t kLanes = static_cast<int32_t>(W::kBytes);

using strovex::AbsDiff;
using strovex::AverageFloor;
using strovex::Half;

// a + b + c of bytes, saturated at 255.
template <typename V>
inline typename V::V Score3(typename V::V a, typename V::V b, typename V::V c) {
  return V::AvgU8(V::AvgU8(a, c), b);
}

// The detail both fields agree on, of their parts p and q on one side
// (bytes, zero on the other side): max(0, min - |p - q|) >> kDetailShift.
template <typename V>
inline typename V::V Agreed(typename V::V p, typename V::V q) {
  const typename V::V a = V::SubsU8(V::MinU8(p, q), AbsDiff<V>(p, q));
  return V::And(V::template Srli16<kDetailShift>(a), V::Set8(0xff >> kDetailShift));
}

// 9 * x of words.
template <typename V>
inline typename V::V Times9(typename V::V x) {
  return V::Add16(V::template Slli16<3>(x), x);
}

// 4 * x of bytes, saturated.
template <typename V>
inline typename V::V Times4(typename V::V x) {
  const typename V::V x2 = V::AddsU8(x, x);
  return V::AddsU8(x2, x2);
}

// All ones where a <= b (bytes, unsigned).
template <typename V>
inline typename V::V LeU8(typename V::V a, typename V::V b) {
  return V::CmpEq8(V::SubsU8(a, b), V::Zero());
}

static_assert(kZeroWeight == 4 && kSideWeight == 4, "Times4 is the weights' product");

// A temporal value (see MissingRun); without kQuads its four pointers are
// one (the zero vector, or a whole-sample, whole-line position).
template <typename V, bool kQuads>
inline typename V::V TemporalAt(const uint8_t* const p[4], int32_t x) {
  if constexpr (kQuads) {
    return V::AvgU8(V::AvgU8(V::Load(p[0] + x), V::Load(p[1] + x)), V::AvgU8(V::Load(p[2] + x), V::Load(p[3] + x)));
  } else {
    return V::Load(p[0] + x);
  }
}

// The directional interpolation of samples x..x+kLanes<V>-1 (`c1` and `e1`
// at column x, readable from 3 before to 3 after the step).
template <typename V>
inline typename V::V SpatialStep(const MissingRun& r, const uint8_t* c1, const uint8_t* e1, int32_t x) {
  typedef typename V::V T;
  T c[7], e[7];  // columns x-3..x+3
  for (int k = 0; k < 7; ++k) {
    c[k] = V::Load(c1 + k - 3);
    e[k] = V::Load(e1 + k - 3);
  }
  // Vertical direction: its score and the 4-tap interpolation. Scores are
  // bytes, the rounded means of the portable row.
  T best = Score3<V>(AbsDiff<V>(c[2], e[2]), AbsDiff<V>(c[3], e[3]), AbsDiff<V>(c[4], e[4]));
  T value;
  {
    const T ce = V::Load(r.c3 + x), ee = V::Load(r.e3 + x);
    const T round = V::Set16(8);
    const T lo = V::template Srai16<4>(V::Add16(V::Sub16(Times9<V>(V::AddLo8(c[3], e[3])), V::AddLo8(ce, ee)), round));
    T hi = lo;
    if constexpr (V::kBytes > 8)
      hi = V::template Srai16<4>(V::Add16(V::Sub16(Times9<V>(V::AddHi8(c[3], e[3])), V::AddHi8(ce, ee)), round));
    value = V::PackUs16(lo, hi);  // clamped to 0..255
  }
  static const int32_t kDirections[4] = {-1, 1, -2, 2};
  for (int32_t d : kDirections) {
    const int ic = 3 + d, ie = 3 - d;
    const T score =
        Score3<V>(AbsDiff<V>(c[ic - 1], e[ie - 1]), AbsDiff<V>(c[ic], e[ie]), AbsDiff<V>(c[ic + 1], e[ie + 1]));
    // Taken where strictly lower (the earlier direction wins a tie).
    const T keep = LeU8<V>(best, score);
    best = V::MinU8(best, score);
    value = V::Blend(keep, value, V::AvgU8(c[ic], e[ie]));
  }
  return value;
}

// Samples x..x+kLanes<V>-1. `c1` and `e1` point at column x of the kept
// lines around the missing one, readable from 3 before to 3 after the
// step; the other lines of r are read at x..x+kLanes-1. Where every
// sample's spread is zero the result is the temporal value, and the
// directional part is not computed.
template <typename V, bool kMoved, bool kQuads>
inline void MissingStep(const MissingRun& r, const uint8_t* c1, const uint8_t* e1, int32_t x, uint8_t* out) {
  typedef typename V::V T;
  if (!r.temporal) {
    V::Store(out + x, SpatialStep<V>(r, c1, e1, x));
    return;
  }
  const T c3 = V::Load(c1), e3 = V::Load(e1);  // the kept samples above and below
  const T f = TemporalAt<V, kQuads>(r.f, x), b = TemporalAt<V, kQuads>(r.b, x);
  T t = V::AvgU8(f, b);
  const T ahead = AverageFloor<V>(AbsDiff<V>(V::Load(r.nc + x), c3), AbsDiff<V>(V::Load(r.ne + x), e3));
  const T behind = AverageFloor<V>(AbsDiff<V>(V::Load(r.pc + x), c3), AbsDiff<V>(V::Load(r.pe + x), e3));
  T spread = V::MaxU8(Half<V>(AbsDiff<V>(f, b)), V::MaxU8(ahead, behind));
  T zf = f, zb = b, zahead = ahead, zbehind = behind;
  if constexpr (kMoved) {
    zf = V::Load(r.zf + x);
    zb = V::Load(r.zb + x);
    zahead = AverageFloor<V>(AbsDiff<V>(V::Load(r.znc + x), c3), AbsDiff<V>(V::Load(r.zne + x), e3));
    zbehind = AverageFloor<V>(AbsDiff<V>(V::Load(r.zpc + x), c3), AbsDiff<V>(V::Load(r.zpe + x), e3));
    const T zspread = V::MaxU8(Half<V>(AbsDiff<V>(zf, zb)), V::MaxU8(zahead, zbehind));
    // Kept where kZeroWeight * zspread (saturated: exact for the
    // comparison) is not below the spread.
    const T keep = LeU8<V>(spread, Times4<V>(zspread));
    t = V::Blend(keep, t, V::AvgU8(zf, zb));
    spread = V::Blend(keep, spread, zspread);
  }
  if (r.sides) {
    // The two one-sided choices exclude each other; both compare with
    // the same limit. Saturated sums compare exactly: a product or sum
    // of 255 and more fails both comparisons, as the true value would.
    const T margin = V::Set8(kSideMargin);
    const T limit = V::MinU8(spread, V::Set8(kSideLimit));
    const T behind4 = Times4<V>(zbehind), ahead4 = Times4<V>(zahead);
    const T keep_b = V::Or(LeU8<V>(limit, behind4), LeU8<V>(zahead, V::AddsU8(behind4, margin)));
    const T keep_f = V::Or(LeU8<V>(limit, ahead4), LeU8<V>(zbehind, V::AddsU8(ahead4, margin)));
    t = V::Blend(keep_b, V::Blend(keep_f, t, zf), zb);
    spread = V::Blend(keep_b, V::Blend(keep_f, spread, ahead4), behind4);
  }
  if (strovex::StepZero<V>(spread)) {
    V::Store(out + x, t);
    return;
  }
  T value = SpatialStep<V>(r, c1, e1, x);
  // The fields' agreed vertical detail, above and below the mean of the
  // lines around (one of the two parts is zero): max(0, 2 min - max) of
  // the two fields' parts, as the portable row's min less difference.
  const T uf = V::AvgU8(TemporalAt<V, kQuads>(r.fu, x), TemporalAt<V, kQuads>(r.fd, x));
  const T ub = V::AvgU8(TemporalAt<V, kQuads>(r.bu, x), TemporalAt<V, kQuads>(r.bd, x));
  const T up = Agreed<V>(V::SubsU8(f, uf), V::SubsU8(b, ub));
  const T down = Agreed<V>(V::SubsU8(uf, f), V::SubsU8(ub, b));
  value = V::SubsU8(V::AddsU8(value, up), down);
  value = V::MinU8(V::MaxU8(value, V::SubsU8(t, spread)), V::AddsU8(t, spread));
  V::Store(out + x, value);
}

// A step at x, 0 <= x and x + kLanes <= width: within 3 samples of an end
// of the line it reads copies of c1 and e1 with their end samples
// repeated, as the portable row clamps.
template <typename V, bool kMoved, bool kQuads>
inline void MissingStepAt(const MissingRun& r, int32_t x, int32_t width, uint8_t* out) {
  if (x >= 3 && x + kLanes<V> + 3 <= width) {
    MissingStep<V, kMoved, kQuads>(r, r.c1 + x, r.e1 + x, x, out);
    return;
  }
  constexpr int32_t kSpan = kLanes<V> + 6;
  uint8_t c[kSpan], e[kSpan];
  // Columns x-3+lo .. x-3+hi-1 lie in the line.
  const int32_t lo = x < 3 ? 3 - x : 0;
  const int32_t hi = width - x + 3 < kSpan ? width - x + 3 : kSpan;
  const size_t n = static_cast<size_t>(hi - lo);
  memset(c, r.c1[0], static_cast<size_t>(lo));
  memset(e, r.e1[0], static_cast<size_t>(lo));
  memcpy(c + lo, r.c1 + x + lo - 3, n);
  memcpy(e + lo, r.e1 + x + lo - 3, n);
  memset(c + hi, r.c1[width - 1], static_cast<size_t>(kSpan - hi));
  memset(e + hi, r.e1[width - 1], static_cast<size_t>(kSpan - hi));
  MissingStep<V, kMoved, kQuads>(r, c + 3, e + 3, x, out);
}

// Steps of V over x..x1-1 of a run starting at x0; the last step may
// overlap the one before it (inside the run) where the run does not end on
// a whole step. Returns the first sample not written.
template <typename V, bool kMoved, bool kQuads>
inline int32_t MissingSteps(const MissingRun& r, int32_t x, int32_t x0, int32_t x1, int32_t width, uint8_t* out) {
  for (; x + kLanes<V> <= x1; x += kLanes<V>) MissingStepAt<V, kMoved, kQuads>(r, x, width, out);
  if (x < x1 && x1 - kLanes<V> >= x0) {
    MissingStepAt<V, kMoved, kQuads>(r, x1 - kLanes<V>, width, out);
    x = x1;
  }
  return x;
}

// Steps of the widest type, then of narrower ones, then the portable row
// for a run narrower than the narrowest step.
template <typename W, typename M, typename N, bool kMoved, bool kQuads>
inline void MissingRunSteps(const MissingRun& r, int32_t x0, int32_t x1, int32_t width, uint8_t* out) {
  int32_t x = MissingSteps<W, kMoved, kQuads>(r, x0, x0, x1, width, out);
  if (x < x1) x = MissingSteps<M, kMoved, kQuads>(r, x, x0, x1, width, out);
  if (x < x1) x = MissingSteps<N, kMoved, kQuads>(r, x, x0, x1, width, out);
  if (x < x1) MissingRunPortable(r, x, x1, width, out);
}

// Whether each four temporal pointers of r are one (a template over the
// run's width W only so that each file has its own copy).
template <typename W>
inline bool OneLineEach(const MissingRun& r) {
  const uint8_t* const* quads[6] = {r.f, r.b, r.fu, r.bu, r.fd, r.bd};
  for (const uint8_t* const* q : quads)
    if (q[1] != q[0] || q[2] != q[0] || q[3] != q[0]) return false;
  return true;
}

// One body for a run at the zero vector (each temporal value one line, the
// zero vector's sources the run's own), one for a displaced run at a
// whole-sample, whole-line position, one for any other: the same bytes,
// fewer loads where pointers are known to be equal.
template <typename W, typename M, typename N>
inline void MissingRunVector(const MissingRun& r, int32_t x0, int32_t x1, int32_t width, uint8_t* out) {
  if (!r.temporal || !r.moved)
    MissingRunSteps<W, M, N, false, false>(r, x0, x1, width, out);
  else if (OneLineEach<W>(r))
    MissingRunSteps<W, M, N, true, false>(r, x0, x1, width, out);
  else
    MissingRunSteps<W, M, N, true, true>(r, x0, x1, width, out);
}

}  // namespace
}  // namespace strovex_stream

#endif
