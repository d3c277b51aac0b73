// The 16-byte step of the field sums, shared by the SSE2 and AVX2 rows.
// Everything here has internal linkage, so each of those files compiles
// its own copy with its own instruction set.
#ifndef STROVEX_STREAM_ANALYSIS_SUMS_X86_H
#define STROVEX_STREAM_ANALYSIS_SUMS_X86_H

#include <emmintrin.h>

#include "analysis/sums.h"

namespace strovex_stream {
namespace {

struct Acc128 {
  __m128i own = _mm_setzero_si128();
  __m128i own_prev = _mm_setzero_si128();
  __m128i p = _mm_setzero_si128();
  __m128i q = _mm_setzero_si128();
  __m128i moving = _mm_setzero_si128();
  __m128i diff = _mm_setzero_si128();
};

inline __m128i AbsDiff16(__m128i a, __m128i b) { return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a)); }

inline __m128i Load16(const uint8_t* p, __m128i keep) {
  return _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), keep);
}

// 16 bytes at byte offset o of every line; `keep` selects the luma bytes
// (all of them for step 1, every other one for step 2).
inline void Step16(const uint8_t* const cur[3], const uint8_t* const prev[3], ptrdiff_t o, __m128i keep, __m128i gate,
                   Acc128* a) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i c1 = Load16(cur[1] + o, keep);
  const __m128i p1 = Load16(prev[1] + o, keep);
  const __m128i ac = _mm_avg_epu8(Load16(cur[0] + o, keep), Load16(cur[2] + o, keep));
  const __m128i ap = _mm_avg_epu8(Load16(prev[0] + o, keep), Load16(prev[2] + o, keep));
  const __m128i g = AbsDiff16(c1, p1);
  a->diff = _mm_add_epi64(a->diff, _mm_sad_epu8(g, zero));
  // 0xFF where the line did not move.
  const __m128i still = _mm_cmpeq_epi8(_mm_subs_epu8(g, gate), zero);
  a->moving = _mm_add_epi64(a->moving, _mm_sad_epu8(_mm_andnot_si128(still, _mm_set1_epi8(1)), zero));
  a->own = _mm_add_epi64(a->own, _mm_sad_epu8(_mm_andnot_si128(still, AbsDiff16(ac, c1)), zero));
  a->own_prev = _mm_add_epi64(a->own_prev, _mm_sad_epu8(_mm_andnot_si128(still, AbsDiff16(ap, p1)), zero));
  a->p = _mm_add_epi64(a->p, _mm_sad_epu8(_mm_andnot_si128(still, AbsDiff16(ac, p1)), zero));
  a->q = _mm_add_epi64(a->q, _mm_sad_epu8(_mm_andnot_si128(still, AbsDiff16(ap, c1)), zero));
}

inline uint64_t Sum64(__m128i v) {
  uint64_t t[2];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(t), v);
  return t[0] + t[1];
}

inline void AddTo(const Acc128& a, LineSums* acc) {
  acc->own += Sum64(a.own);
  acc->own_prev += Sum64(a.own_prev);
  acc->p += Sum64(a.p);
  acc->q += Sum64(a.q);
  acc->moving += Sum64(a.moving);
  acc->diff += Sum64(a.diff);
}

// The samples from x on, in 16-byte steps while they stay within the
// line's luma bytes, then the rest one by one; adds to acc.
inline void Tail16(const uint8_t* const cur[3], const uint8_t* const prev[3], int32_t x, int32_t width, int32_t step,
                   uint32_t gate, LineSums* acc) {
  Acc128 a;
  const __m128i keep = step == 1 ? _mm_set1_epi8(-1) : _mm_set1_epi16(0x00FF);
  const __m128i g = _mm_set1_epi8(static_cast<char>(gate));
  // Step 2: 16 bytes hold 8 samples, and the last byte read (offset
  // 2x + 15) must not pass the line's last luma byte (2 * (width - 1)).
  const int32_t per = step == 1 ? 16 : 8;
  const int32_t extra = step == 1 ? 0 : 1;
  for (; x + per + extra <= width; x += per) Step16(cur, prev, static_cast<ptrdiff_t>(x) * step, keep, g, &a);
  AddTo(a, acc);
  if (x < width) {
    const ptrdiff_t o = static_cast<ptrdiff_t>(x) * step;
    const uint8_t* c[3] = {cur[0] + o, cur[1] + o, cur[2] + o};
    const uint8_t* p[3] = {prev[0] + o, prev[1] + o, prev[2] + o};
    LineSumsPortable(c, p, width - x, step, gate, acc);
  }
}

}  // namespace
}  // namespace strovex_stream

#endif
