// The vector bodies of the mocomp kernels, written once over a lane type
// (8 samples as 16-bit lanes for SSE2, 16 for AVX2). Internal linkage: each
// of mocomp_sse2.cpp and mocomp_avx2.cpp compiles its own copy with its own
// instruction set. The arithmetic is MissingRunPortable's, sample by
// sample: 16-bit lanes hold every intermediate exactly.
#ifndef STROVEX_STREAM_MOCOMP_MOCOMP_X86_H
#define STROVEX_STREAM_MOCOMP_MOCOMP_X86_H

#include <emmintrin.h>

#include "mocomp/mocomp.h"

namespace strovex_stream {
namespace {

namespace sse2 {

// Eight samples as 16-bit lanes.
struct Lanes8 {
  typedef __m128i T;
  static constexpr int32_t kLanes = 8;
  static T Zero() { return _mm_setzero_si128(); }
  static T Set1(int v) { return _mm_set1_epi16(static_cast<int16_t>(v)); }
  static T Load(const uint8_t* p) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
  }
  static void Store(uint8_t* p, T v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(v, v)); }
  static T Add(T a, T b) { return _mm_add_epi16(a, b); }
  static T Sub(T a, T b) { return _mm_sub_epi16(a, b); }
  static T Min(T a, T b) { return _mm_min_epi16(a, b); }
  static T Max(T a, T b) { return _mm_max_epi16(a, b); }
  static T Avg(T a, T b) { return _mm_avg_epu16(a, b); }
  static T Mul9(T a) { return _mm_add_epi16(_mm_slli_epi16(a, 3), a); }
  static T Srai1(T a) { return _mm_srai_epi16(a, 1); }
  static T Srai4(T a) { return _mm_srai_epi16(a, 4); }
  static T CmpLt(T a, T b) { return _mm_cmplt_epi16(a, b); }
  static T Select(T m, T a, T b) { return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b)); }
};

}  // namespace sse2

template <typename V>
inline typename V::T AbsDiff(typename V::T a, typename V::T b) {
  return V::Max(V::Sub(a, b), V::Sub(b, a));
}

// Samples x..x+V::kLanes-1; needs 3 <= x and x + kLanes + 3 <= width.
template <typename V>
inline void MissingStep(const MissingRun& r, int32_t x, uint8_t* out) {
  typedef typename V::T T;
  T best_score = V::Zero(), value = V::Zero();
  static const int32_t kDirections[5] = {0, -1, 1, -2, 2};
  for (int i = 0; i < 5; ++i) {
    const int32_t d = kDirections[i];
    const uint8_t* c = r.c1 + x + d;
    const uint8_t* e = r.e1 + x - d;
    const T score = V::Add(V::Add(AbsDiff<V>(V::Load(c - 1), V::Load(e - 1)), AbsDiff<V>(V::Load(c), V::Load(e))),
                           AbsDiff<V>(V::Load(c + 1), V::Load(e + 1)));
    if (i == 0) {
      const T sum9 = V::Mul9(V::Add(V::Load(c), V::Load(e)));
      T cubic = V::Srai4(V::Add(V::Sub(V::Sub(sum9, V::Load(r.c3 + x)), V::Load(r.e3 + x)), V::Set1(8)));
      cubic = V::Min(V::Max(cubic, V::Zero()), V::Set1(255));
      best_score = score;
      value = cubic;
    } else {
      const T better = V::CmpLt(score, best_score);
      best_score = V::Select(better, score, best_score);
      value = V::Select(better, V::Avg(V::Load(c), V::Load(e)), value);
    }
  }
  if (r.temporal) {
    const T f =
        V::Avg(V::Avg(V::Load(r.f[0] + x), V::Load(r.f[1] + x)), V::Avg(V::Load(r.f[2] + x), V::Load(r.f[3] + x)));
    const T b =
        V::Avg(V::Avg(V::Load(r.b[0] + x), V::Load(r.b[1] + x)), V::Avg(V::Load(r.b[2] + x), V::Load(r.b[3] + x)));
    const T t = V::Avg(f, b);
    const T c = V::Load(r.c1 + x), e = V::Load(r.e1 + x);
    T spread = V::Srai1(AbsDiff<V>(f, b));
    spread = V::Max(spread, V::Srai1(V::Add(AbsDiff<V>(V::Load(r.nc + x), c), AbsDiff<V>(V::Load(r.ne + x), e))));
    spread = V::Max(spread, V::Srai1(V::Add(AbsDiff<V>(V::Load(r.pc + x), c), AbsDiff<V>(V::Load(r.pe + x), e))));
    value = V::Min(V::Max(value, V::Sub(t, spread)), V::Add(t, spread));
  }
  V::Store(out + x, value);
}

// Steps of V over x..x1-1, each within lo..x1-1 and 3 samples inside the
// picture; the last step may overlap the one before it (inside the run)
// where the run does not end on a whole step. Returns the first sample not
// written.
template <typename V>
inline int32_t MissingSteps(const MissingRun& r, int32_t x, int32_t lo, int32_t x1, int32_t width, uint8_t* out) {
  // The farthest a step reaches: x1, or 3 before the right edge.
  const int32_t end = x1 < width - 3 ? x1 : width - 3;
  for (; x + V::kLanes <= end; x += V::kLanes) MissingStep<V>(r, x, out);
  if (x < end && end - V::kLanes >= lo) {
    MissingStep<V>(r, end - V::kLanes, out);
    x = end;
  }
  return x;
}

// Wide steps, then narrow ones, then the portable row for what is left
// (the samples within 3 of either edge, and runs narrower than a step).
template <typename Wide, typename Narrow>
inline void MissingRunVector(const MissingRun& r, int32_t x0, int32_t x1, int32_t width, uint8_t* out) {
  const int32_t lo = x0 < 3 ? 3 : x0;
  int32_t x = x0;
  if (lo > x) {
    MissingRunPortable(r, x, lo < x1 ? lo : x1, width, out);
    x = lo < x1 ? lo : x1;
  }
  x = MissingSteps<Wide>(r, x, lo, x1, width, out);
  if (x < x1) x = MissingSteps<Narrow>(r, x, lo, x1, width, out);
  if (x < x1) MissingRunPortable(r, x, x1, width, out);
}

}  // namespace
}  // namespace strovex_stream

#endif
