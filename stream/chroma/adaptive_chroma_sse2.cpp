// The adaptive chroma step, 16 samples per step (SSE2). Every value is
// the portable row's: the byte operations below are exact (the averages
// round half up as the portable row does, the sum of the kept lines'
// differences is taken in 16 bits, the direction costs saturate at 255,
// which changes no choice since a slanted direction is taken only when it
// is cheaper than the vertical one, at most 255).
#include <emmintrin.h>

#include "chroma/adaptive_chroma.h"
#include "chroma/adaptive_chroma_sample.h"

namespace strovex_stream {

namespace {

inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i AbsDiff(__m128i a, __m128i b) { return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a)); }

// 3 (a + b) / 8 of the 16-bit lanes.
inline __m128i ThreeEighths(__m128i a, __m128i b) {
  const __m128i sum = _mm_add_epi16(a, b);
  return _mm_srli_epi16(_mm_add_epi16(sum, _mm_add_epi16(sum, sum)), 3);
}

// Takes (cost, value) of the slanted direction where its cost is lower.
inline void Consider(__m128i above, __m128i below, __m128i* cost, __m128i* value) {
  const __m128i c = _mm_adds_epu8(AbsDiff(above, below), _mm_set1_epi8(4));
  const __m128i keep = _mm_cmpeq_epi8(_mm_subs_epu8(*cost, c), _mm_setzero_si128());
  *cost = _mm_or_si128(_mm_and_si128(keep, *cost), _mm_andnot_si128(keep, c));
  *value = _mm_or_si128(_mm_and_si128(keep, *value), _mm_andnot_si128(keep, _mm_avg_epu8(above, below)));
}

// Samples x .. x + 15, all with both slanted directions inside the line.
inline __m128i Block(const AdaptiveChromaLine& l, int32_t x) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i a = Load(l.above + x), b = Load(l.below + x);
  const __m128i v = Load(l.woven + x), nv = Load(l.n_woven + x);
  const __m128i ta = AbsDiff(a, Load(l.n_above + x)), tb = AbsDiff(b, Load(l.n_below + x));
  const __m128i d_own = _mm_and_si128(_mm_srli_epi16(AbsDiff(v, nv), 1), _mm_set1_epi8(0x7f));
  const __m128i d_kept = _mm_packus_epi16(ThreeEighths(_mm_unpacklo_epi8(ta, zero), _mm_unpacklo_epi8(tb, zero)),
                                          ThreeEighths(_mm_unpackhi_epi8(ta, zero), _mm_unpackhi_epi8(tb, zero)));
  const __m128i d = _mm_max_epu8(d_own, d_kept);
  const __m128i centre = l.average_centre != 0 ? _mm_avg_epu8(v, nv) : v;
  __m128i cost = AbsDiff(a, b);
  __m128i s = _mm_avg_epu8(a, b);
  Consider(Load(l.above + x - 1), Load(l.below + x + 1), &cost, &s);
  Consider(Load(l.above + x + 1), Load(l.below + x - 1), &cost, &s);
  return _mm_min_epu8(_mm_max_epu8(s, _mm_subs_epu8(centre, d)), _mm_adds_epu8(centre, d));
}

inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

}  // namespace

// Samples 1 .. width - 2 in blocks, the last block ending at width - 2
// (overlapping the one before it: it is computed before anything is
// stored, so it reads the woven samples even when dst is the woven line,
// and it stores the values the blocks before it stored); the first and
// last sample by the portable code.
void AdaptiveChromaLineSse2(const AdaptiveChromaLine& l) {
  constexpr int32_t kStep = 16;
  const int32_t w = l.width;
  if (w <= 0) return;
  AdaptiveChromaSample(l, 0);
  if (w - 2 < kStep) {
    for (int32_t x = 1; x < w; ++x) AdaptiveChromaSample(l, x);
    return;
  }
  const int32_t last = w - 1 - kStep;
  const __m128i tail = Block(l, last);
  for (int32_t x = 1; x < last; x += kStep) Store(l.dst + x, Block(l, x));
  Store(l.dst + last, tail);
  AdaptiveChromaSample(l, w - 1);
}

}  // namespace strovex_stream
