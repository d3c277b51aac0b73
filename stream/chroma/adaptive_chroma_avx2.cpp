// The adaptive chroma step, 32 samples per step (AVX2). Every value is
// the portable row's: the byte operations below are exact (the averages
// round half up as the portable row does, the sum of the kept lines'
// differences is taken in 16 bits, the direction costs saturate at 255,
// which changes no choice since a slanted direction is taken only when it
// is cheaper than the vertical one, at most 255). The 16-bit sums are
// unpacked and packed within each 128-bit lane, which keeps the order of
// the bytes.
#include <immintrin.h>

#include "chroma/adaptive_chroma.h"
#include "chroma/adaptive_chroma_sample.h"

namespace strovex_stream {

namespace {

inline __m256i Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline __m256i AbsDiff(__m256i a, __m256i b) { return _mm256_or_si256(_mm256_subs_epu8(a, b), _mm256_subs_epu8(b, a)); }

// 3 (a + b) / 8 of the 16-bit lanes.
inline __m256i ThreeEighths(__m256i a, __m256i b) {
  const __m256i sum = _mm256_add_epi16(a, b);
  return _mm256_srli_epi16(_mm256_add_epi16(sum, _mm256_add_epi16(sum, sum)), 3);
}

// Takes (cost, value) of the slanted direction where its cost is lower.
inline void Consider(__m256i above, __m256i below, __m256i* cost, __m256i* value) {
  const __m256i c = _mm256_adds_epu8(AbsDiff(above, below), _mm256_set1_epi8(4));
  const __m256i keep = _mm256_cmpeq_epi8(_mm256_subs_epu8(*cost, c), _mm256_setzero_si256());
  *cost = _mm256_or_si256(_mm256_and_si256(keep, *cost), _mm256_andnot_si256(keep, c));
  *value = _mm256_or_si256(_mm256_and_si256(keep, *value), _mm256_andnot_si256(keep, _mm256_avg_epu8(above, below)));
}

// Samples x .. x + 31, all with both slanted directions inside the line.
inline __m256i Block(const AdaptiveChromaLine& l, int32_t x) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i a = Load(l.above + x), b = Load(l.below + x);
  const __m256i v = Load(l.woven + x), nv = Load(l.n_woven + x);
  const __m256i ta = AbsDiff(a, Load(l.n_above + x)), tb = AbsDiff(b, Load(l.n_below + x));
  const __m256i d_own = _mm256_and_si256(_mm256_srli_epi16(AbsDiff(v, nv), 1), _mm256_set1_epi8(0x7f));
  const __m256i d_kept =
      _mm256_packus_epi16(ThreeEighths(_mm256_unpacklo_epi8(ta, zero), _mm256_unpacklo_epi8(tb, zero)),
                          ThreeEighths(_mm256_unpackhi_epi8(ta, zero), _mm256_unpackhi_epi8(tb, zero)));
  const __m256i d = _mm256_max_epu8(d_own, d_kept);
  const __m256i centre = l.average_centre != 0 ? _mm256_avg_epu8(v, nv) : v;
  __m256i cost = AbsDiff(a, b);
  __m256i s = _mm256_avg_epu8(a, b);
  Consider(Load(l.above + x - 1), Load(l.below + x + 1), &cost, &s);
  Consider(Load(l.above + x + 1), Load(l.below + x - 1), &cost, &s);
  return _mm256_min_epu8(_mm256_max_epu8(s, _mm256_subs_epu8(centre, d)), _mm256_adds_epu8(centre, d));
}

inline void Store(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

}  // namespace

// Samples 1 .. width - 2 in blocks, the last block ending at width - 2
// (overlapping the one before it: it is computed before anything is
// stored, so it reads the woven samples even when dst is the woven line,
// and it stores the values the blocks before it stored); the first and
// last sample by the portable code.
void AdaptiveChromaLineAvx2(const AdaptiveChromaLine& l) {
  constexpr int32_t kStep = 32;
  const int32_t w = l.width;
  if (w <= 0) return;
  AdaptiveChromaSample(l, 0);
  if (w - 2 < kStep) {
    for (int32_t x = 1; x < w; ++x) AdaptiveChromaSample(l, x);
    return;
  }
  const int32_t last = w - 1 - kStep;
  const __m256i tail = Block(l, last);
  for (int32_t x = 1; x < last; x += kStep) Store(l.dst + x, Block(l, x));
  Store(l.dst + last, tail);
  AdaptiveChromaSample(l, w - 1);
}

}  // namespace strovex_stream
