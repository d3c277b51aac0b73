#include <immintrin.h>

#include "analysis/sums_x86.h"

namespace strovex_stream {

namespace {

inline __m256i AbsDiff32(__m256i a, __m256i b) {
  return _mm256_or_si256(_mm256_subs_epu8(a, b), _mm256_subs_epu8(b, a));
}

inline __m256i Load32(const uint8_t* p, __m256i keep) {
  return _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), keep);
}

inline uint64_t Sum64x4(__m256i v) {
  return Sum64(_mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
}

}  // namespace

void LineSumsAvx2(const uint8_t* const cur[3], const uint8_t* const prev[3], int32_t width, int32_t step, uint32_t gate,
                  LineSums* acc) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i one = _mm256_set1_epi8(1);
  const __m256i keep = step == 1 ? _mm256_set1_epi8(-1) : _mm256_set1_epi16(0x00FF);
  const __m256i gv = _mm256_set1_epi8(static_cast<char>(gate));
  __m256i own = zero, own_prev = zero, p = zero, q = zero, moving = zero, diff = zero;
  // As in the 16-byte step: with step 2 the last byte read stays within
  // the line's luma bytes.
  const int32_t per = step == 1 ? 32 : 16;
  const int32_t extra = step == 1 ? 0 : 1;
  int32_t x = 0;
  for (; x + per + extra <= width; x += per) {
    const ptrdiff_t o = static_cast<ptrdiff_t>(x) * step;
    const __m256i c1 = Load32(cur[1] + o, keep);
    const __m256i p1 = Load32(prev[1] + o, keep);
    const __m256i ac = _mm256_avg_epu8(Load32(cur[0] + o, keep), Load32(cur[2] + o, keep));
    const __m256i ap = _mm256_avg_epu8(Load32(prev[0] + o, keep), Load32(prev[2] + o, keep));
    const __m256i g = AbsDiff32(c1, p1);
    diff = _mm256_add_epi64(diff, _mm256_sad_epu8(g, zero));
    const __m256i still = _mm256_cmpeq_epi8(_mm256_subs_epu8(g, gv), zero);
    moving = _mm256_add_epi64(moving, _mm256_sad_epu8(_mm256_andnot_si256(still, one), zero));
    own = _mm256_add_epi64(own, _mm256_sad_epu8(_mm256_andnot_si256(still, AbsDiff32(ac, c1)), zero));
    own_prev = _mm256_add_epi64(own_prev, _mm256_sad_epu8(_mm256_andnot_si256(still, AbsDiff32(ap, p1)), zero));
    p = _mm256_add_epi64(p, _mm256_sad_epu8(_mm256_andnot_si256(still, AbsDiff32(ac, p1)), zero));
    q = _mm256_add_epi64(q, _mm256_sad_epu8(_mm256_andnot_si256(still, AbsDiff32(ap, c1)), zero));
  }
  acc->own += Sum64x4(own);
  acc->own_prev += Sum64x4(own_prev);
  acc->p += Sum64x4(p);
  acc->q += Sum64x4(q);
  acc->moving += Sum64x4(moving);
  acc->diff += Sum64x4(diff);
  Tail16(cur, prev, x, width, step, gate, acc);
}

}  // namespace strovex_stream
