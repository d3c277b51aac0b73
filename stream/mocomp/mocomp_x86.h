// The vector bodies of the mocomp kernels, written once over a lane type
// (8 samples as 16-bit lanes for SSE2, 16 for AVX2). Internal linkage: each
// of mocomp_sse2.cpp and mocomp_avx2.cpp compiles its own copy with its own
// instruction set. The arithmetic is MissingRunPortable's, sample by
// sample: 16-bit lanes hold every intermediate exactly.
#ifndef STROVEX_STREAM_MOCOMP_MOCOMP_X86_H
#define STROVEX_STREAM_MOCOMP_MOCOMP_X86_H

#include "mocomp/mocomp.h"

namespace strovex_stream {
namespace {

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
    const T f = V::Avg(V::Avg(V::Load(r.f[0] + x), V::Load(r.f[1] + x)),
                       V::Avg(V::Load(r.f[2] + x), V::Load(r.f[3] + x)));
    const T b = V::Avg(V::Avg(V::Load(r.b[0] + x), V::Load(r.b[1] + x)),
                       V::Avg(V::Load(r.b[2] + x), V::Load(r.b[3] + x)));
    const T t = V::Avg(f, b);
    const T c = V::Load(r.c1 + x), e = V::Load(r.e1 + x);
    T spread = V::Srai1(AbsDiff<V>(f, b));
    spread = V::Max(spread, V::Srai1(V::Add(AbsDiff<V>(V::Load(r.nc + x), c), AbsDiff<V>(V::Load(r.ne + x), e))));
    spread = V::Max(spread, V::Srai1(V::Add(AbsDiff<V>(V::Load(r.pc + x), c), AbsDiff<V>(V::Load(r.pe + x), e))));
    value = V::Min(V::Max(value, V::Sub(t, spread)), V::Add(t, spread));
  }
  V::Store(out + x, value);
}

template <typename V>
inline void MissingRunVector(const MissingRun& r, int32_t x0, int32_t x1, int32_t width, uint8_t* out) {
  int32_t x = x0;
  // The first samples, within 3 of the left edge, and any whose loads would
  // pass the right edge take the portable row.
  const int32_t start = x0 < 3 ? 3 : x0;
  if (start > x) {
    MissingRunPortable(r, x, start < x1 ? start : x1, width, out);
    x = start < x1 ? start : x1;
  }
  const int32_t limit = width - 3 - V::kLanes;  // last x of a whole step
  for (; x + V::kLanes <= x1 && x <= limit; x += V::kLanes) MissingStep<V>(r, x, out);
  if (x < x1) MissingRunPortable(r, x, x1, width, out);
}

}  // namespace
}  // namespace strovex_stream

#endif
