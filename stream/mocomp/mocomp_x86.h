// The vector bodies of the mocomp kernels, written once over a lane type
// (8 or 16 samples in an SSE2 register, 32 in an AVX2 one). Internal
// linkage: each of mocomp_sse2.cpp and mocomp_avx2.cpp compiles its own
// copy with its own instruction set. The arithmetic is MissingRunPortable's,
// sample by sample:
//   - the samples, their absolute differences (the larger saturating
//     difference of the two orders), the rounded averages and the clamp to
//     the temporal range stay bytes: an 8-bit rounded average is Avg, an
//     8-bit saturating t - spread and t + spread clamp as the portable
//     min/max do on a value already within 0..255, and a floor average
//     (x + y) >> 1 is the rounded one less the lowest bit of x ^ y;
//   - the direction scores (sums of three differences, up to 765) and the
//     4-tap interpolation are 16-bit, on the bytes widened in two halves
//     (within each 128-bit lane, so that packing the halves again restores
//     the order).
#ifndef STROVEX_STREAM_MOCOMP_MOCOMP_X86_H
#define STROVEX_STREAM_MOCOMP_MOCOMP_X86_H

#include <emmintrin.h>
#include <string.h>

#include "mocomp/mocomp.h"

namespace strovex_stream {
namespace {

namespace sse2 {

// The instruction set of the file that includes this header: its copies
// of the operations below are its own classes and functions, so that a
// copy the compiler keeps out of line in the AVX2 file (VEX-encoded) is
// never the one the SSE2 file calls.
struct Sse2File;
struct Avx2File;

// kLanes (8 or 16) samples as the bytes of an SSE2 register; with 8, the
// upper half is zero and unused. `Tag`: the including file's instruction
// set (above).
template <int32_t kN, typename Tag>
struct Bytes {
  typedef __m128i T;
  static constexpr int32_t kLanes = kN;
  static constexpr bool kOneHalf = kN == 8;
  static T Load(const uint8_t* p) {
    if constexpr (kN == 8) {
      return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    } else {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
  }
  static void Store(uint8_t* p, T v) {
    if constexpr (kN == 8) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
    } else {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    }
  }
  static T Zero() { return _mm_setzero_si128(); }
  static T Set8(int v) { return _mm_set1_epi8(static_cast<char>(v)); }
  static T Set16(int v) { return _mm_set1_epi16(static_cast<int16_t>(v)); }
  // Bytes.
  static T AbsDiff(T a, T b) { return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a)); }
  static T Avg(T a, T b) { return _mm_avg_epu8(a, b); }
  static T SubS(T a, T b) { return _mm_subs_epu8(a, b); }
  static T AddS(T a, T b) { return _mm_adds_epu8(a, b); }
  static T Sub8(T a, T b) { return _mm_sub_epi8(a, b); }
  static T MinU8(T a, T b) { return _mm_min_epu8(a, b); }
  static T MaxU8(T a, T b) { return _mm_max_epu8(a, b); }
  static T And(T a, T b) { return _mm_and_si128(a, b); }
  static T Xor(T a, T b) { return _mm_xor_si128(a, b); }
  static T Or(T a, T b) { return _mm_or_si128(a, b); }
  static T Eq8(T a, T b) { return _mm_cmpeq_epi8(a, b); }
  // Whether the kLanes bytes are all zero.
  static bool AllZero(T a) {
    return (_mm_movemask_epi8(_mm_cmpeq_epi8(a, _mm_setzero_si128())) & ((1 << kN) - 1)) == (1 << kN) - 1;
  }
  static T Select(T m, T a, T b) { return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b)); }
  // 16-bit halves.
  static T Lo(T a) { return _mm_unpacklo_epi8(a, _mm_setzero_si128()); }
  static T Hi(T a) { return _mm_unpackhi_epi8(a, _mm_setzero_si128()); }
  // a + b of the low and of the high half of the bytes.
  static T PairLo(T a, T b) { return _mm_add_epi16(Lo(a), Lo(b)); }
  static T PairHi(T a, T b) { return _mm_add_epi16(Hi(a), Hi(b)); }
  static T Add16(T a, T b) { return _mm_add_epi16(a, b); }
  static T Sub16(T a, T b) { return _mm_sub_epi16(a, b); }
  static T Mul9(T a) { return _mm_add_epi16(_mm_slli_epi16(a, 3), a); }
  static T Srai4(T a) { return _mm_srai_epi16(a, 4); }
  static T Srli1(T a) { return _mm_srli_epi16(a, 1); }
  static T SrliDetail(T a) { return _mm_srli_epi16(a, kDetailShift); }
  static T PackU8(T lo, T hi) { return _mm_packus_epi16(lo, hi); }
};

}  // namespace sse2

// a + b + c of bytes, saturated at 255.
template <typename V>
inline typename V::T Score3(typename V::T a, typename V::T b, typename V::T c) {
  return V::Avg(V::Avg(a, c), b);
}

// (x + y) >> 1 of bytes.
template <typename V>
inline typename V::T FloorAvg(typename V::T x, typename V::T y) {
  return V::Sub8(V::Avg(x, y), V::And(V::Xor(x, y), V::Set8(1)));
}

// x >> 1 of bytes.
template <typename V>
inline typename V::T Half(typename V::T x) {
  return V::And(V::Srli1(x), V::Set8(0x7f));
}

// The detail both fields agree on, of their parts p and q on one side
// (bytes, zero on the other side): max(0, min - |p - q|) >> kDetailShift.
template <typename V>
inline typename V::T Agreed(typename V::T p, typename V::T q) {
  const typename V::T a = V::SubS(V::MinU8(p, q), V::AbsDiff(p, q));
  return V::And(V::SrliDetail(a), V::Set8(0xff >> kDetailShift));
}

// 4 * x of bytes, saturated.
template <typename V>
inline typename V::T Times4(typename V::T x) {
  const typename V::T x2 = V::AddS(x, x);
  return V::AddS(x2, x2);
}

// All ones where a <= b (bytes, unsigned).
template <typename V>
inline typename V::T LeU8(typename V::T a, typename V::T b) {
  return V::Eq8(V::SubS(a, b), V::Zero());
}

static_assert(kZeroWeight == 4 && kSideWeight == 4, "Times4 is the weights' product");

// A temporal value (see MissingRun); without kQuads its four pointers are
// one (the zero vector, or a whole-sample, whole-line position).
template <typename V, bool kQuads>
inline typename V::T TemporalAt(const uint8_t* const p[4], int32_t x) {
  if constexpr (kQuads) {
    return V::Avg(V::Avg(V::Load(p[0] + x), V::Load(p[1] + x)), V::Avg(V::Load(p[2] + x), V::Load(p[3] + x)));
  } else {
    return V::Load(p[0] + x);
  }
}

// The directional interpolation of samples x..x+V::kLanes-1 (`c1` and `e1`
// at column x, readable from 3 before to 3 after the step).
template <typename V>
inline typename V::T SpatialStep(const MissingRun& r, const uint8_t* c1, const uint8_t* e1, int32_t x) {
  typedef typename V::T T;
  T c[7], e[7];  // columns x-3..x+3
  for (int k = 0; k < 7; ++k) {
    c[k] = V::Load(c1 + k - 3);
    e[k] = V::Load(e1 + k - 3);
  }
  // Vertical direction: its score and the 4-tap interpolation. Scores are
  // bytes, the rounded means of the portable row.
  T best = Score3<V>(V::AbsDiff(c[2], e[2]), V::AbsDiff(c[3], e[3]), V::AbsDiff(c[4], e[4]));
  T value;
  {
    const T ce = V::Load(r.c3 + x), ee = V::Load(r.e3 + x);
    const T round = V::Set16(8);
    const T lo = V::Srai4(V::Add16(V::Sub16(V::Mul9(V::PairLo(c[3], e[3])), V::PairLo(ce, ee)), round));
    T hi = lo;
    if constexpr (!V::kOneHalf)
      hi = V::Srai4(V::Add16(V::Sub16(V::Mul9(V::PairHi(c[3], e[3])), V::PairHi(ce, ee)), round));
    value = V::PackU8(lo, hi);  // clamped to 0..255
  }
  static const int32_t kDirections[4] = {-1, 1, -2, 2};
  for (int32_t d : kDirections) {
    const int ic = 3 + d, ie = 3 - d;
    const T score =
        Score3<V>(V::AbsDiff(c[ic - 1], e[ie - 1]), V::AbsDiff(c[ic], e[ie]), V::AbsDiff(c[ic + 1], e[ie + 1]));
    // Taken where strictly lower (the earlier direction wins a tie).
    const T keep = LeU8<V>(best, score);
    best = V::MinU8(best, score);
    value = V::Select(keep, value, V::Avg(c[ic], e[ie]));
  }
  return value;
}

// Samples x..x+V::kLanes-1. `c1` and `e1` point at column x of the kept
// lines around the missing one, readable from 3 before to 3 after the
// step; the other lines of r are read at x..x+kLanes-1. Where every
// sample's spread is zero the result is the temporal value, and the
// directional part is not computed.
template <typename V, bool kMoved, bool kQuads>
inline void MissingStep(const MissingRun& r, const uint8_t* c1, const uint8_t* e1, int32_t x, uint8_t* out) {
  typedef typename V::T T;
  if (!r.temporal) {
    V::Store(out + x, SpatialStep<V>(r, c1, e1, x));
    return;
  }
  const T c3 = V::Load(c1), e3 = V::Load(e1);  // the kept samples above and below
  const T f = TemporalAt<V, kQuads>(r.f, x), b = TemporalAt<V, kQuads>(r.b, x);
  T t = V::Avg(f, b);
  const T ahead = FloorAvg<V>(V::AbsDiff(V::Load(r.nc + x), c3), V::AbsDiff(V::Load(r.ne + x), e3));
  const T behind = FloorAvg<V>(V::AbsDiff(V::Load(r.pc + x), c3), V::AbsDiff(V::Load(r.pe + x), e3));
  T spread = V::MaxU8(Half<V>(V::AbsDiff(f, b)), V::MaxU8(ahead, behind));
  T zf = f, zb = b, zahead = ahead, zbehind = behind;
  if constexpr (kMoved) {
    zf = V::Load(r.zf + x);
    zb = V::Load(r.zb + x);
    zahead = FloorAvg<V>(V::AbsDiff(V::Load(r.znc + x), c3), V::AbsDiff(V::Load(r.zne + x), e3));
    zbehind = FloorAvg<V>(V::AbsDiff(V::Load(r.zpc + x), c3), V::AbsDiff(V::Load(r.zpe + x), e3));
    const T zspread = V::MaxU8(Half<V>(V::AbsDiff(zf, zb)), V::MaxU8(zahead, zbehind));
    // Kept where kZeroWeight * zspread (saturated: exact for the
    // comparison) is not below the spread.
    const T keep = LeU8<V>(spread, Times4<V>(zspread));
    t = V::Select(keep, t, V::Avg(zf, zb));
    spread = V::Select(keep, spread, zspread);
  }
  if (r.sides) {
    // The two one-sided choices exclude each other; both compare with
    // the same limit. Saturated sums compare exactly: a product or sum
    // of 255 and more fails both comparisons, as the true value would.
    const T margin = V::Set8(kSideMargin);
    const T limit = V::MinU8(spread, V::Set8(kSideLimit));
    const T behind4 = Times4<V>(zbehind), ahead4 = Times4<V>(zahead);
    const T keep_b = V::Or(LeU8<V>(limit, behind4), LeU8<V>(zahead, V::AddS(behind4, margin)));
    const T keep_f = V::Or(LeU8<V>(limit, ahead4), LeU8<V>(zbehind, V::AddS(ahead4, margin)));
    t = V::Select(keep_b, V::Select(keep_f, t, zf), zb);
    spread = V::Select(keep_b, V::Select(keep_f, spread, ahead4), behind4);
  }
  if (V::AllZero(spread)) {
    V::Store(out + x, t);
    return;
  }
  T value = SpatialStep<V>(r, c1, e1, x);
  // The fields' agreed vertical detail, above and below the mean of the
  // lines around (one of the two parts is zero): max(0, 2 min - max) of
  // the two fields' parts, as the portable row's min less difference.
  const T uf = V::Avg(TemporalAt<V, kQuads>(r.fu, x), TemporalAt<V, kQuads>(r.fd, x));
  const T ub = V::Avg(TemporalAt<V, kQuads>(r.bu, x), TemporalAt<V, kQuads>(r.bd, x));
  const T up = Agreed<V>(V::SubS(f, uf), V::SubS(b, ub));
  const T down = Agreed<V>(V::SubS(uf, f), V::SubS(ub, b));
  value = V::SubS(V::AddS(value, up), down);
  value = V::MinU8(V::MaxU8(value, V::SubS(t, spread)), V::AddS(t, spread));
  V::Store(out + x, value);
}

// A step at x, 0 <= x and x + kLanes <= width: within 3 samples of an end
// of the line it reads copies of c1 and e1 with their end samples
// repeated, as the portable row clamps.
template <typename V, bool kMoved, bool kQuads>
inline void MissingStepAt(const MissingRun& r, int32_t x, int32_t width, uint8_t* out) {
  if (x >= 3 && x + V::kLanes + 3 <= width) {
    MissingStep<V, kMoved, kQuads>(r, r.c1 + x, r.e1 + x, x, out);
    return;
  }
  constexpr int32_t kSpan = V::kLanes + 6;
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
  for (; x + V::kLanes <= x1; x += V::kLanes) MissingStepAt<V, kMoved, kQuads>(r, x, width, out);
  if (x < x1 && x1 - V::kLanes >= x0) {
    MissingStepAt<V, kMoved, kQuads>(r, x1 - V::kLanes, width, out);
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
