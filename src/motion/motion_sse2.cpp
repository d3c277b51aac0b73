// Motion-adaptive interpolation on the SSE2 path: 16 bytes per step, every
// choice made with byte masks. Output goes out with plain stores: on 720 x
// 576 pictures non-temporal stores measured about half as fast with the
// pictures in the cache, and slower also with them out of it.
#include "frame/simd_sse2.h"
#include "motion/motion.h"

namespace strovex {

using sse2::Vec16;
using sse2::Vec8;

namespace {

// Replaces the current choice by the pair (ak, bk) where its difference is
// strictly smaller.
static inline void Consider(__m128i ak, __m128i bk, __m128i* best_d, __m128i* best_a) {
  const __m128i d = _mm_min_epu8(*best_d, AbsDiff<Vec16>(ak, bk));
  const __m128i keep = _mm_cmpeq_epi8(d, *best_d);  // the current difference is not larger
  *best_d = d;
  *best_a = Select<Vec16>(keep, *best_a, AverageCeil<Vec16>(ak, bk));
}

// The edge-directed median of 16 lanes at `a` (line above) and `b` (line
// below); neighbours of the same kind are `s` bytes apart. `d0_keep` masks
// the vertical difference (chroma lanes of Packed422 always keep it).
static inline __m128i EdgeDirectedMedian(const uint8_t* a, const uint8_t* b, ptrdiff_t s, __m128i d0_keep) {
  const __m128i a0 = Vec16::Load(a), b0 = Vec16::Load(b);
  __m128i best_d = _mm_and_si128(AbsDiff<Vec16>(a0, b0), d0_keep);
  __m128i best_a = AverageCeil<Vec16>(a0, b0);
  // Ties keep the earlier direction of 0, -1, +1, -2, +2.
  Consider(Vec16::Load(a - s), Vec16::Load(b + s), &best_d, &best_a);
  Consider(Vec16::Load(a + s), Vec16::Load(b - s), &best_d, &best_a);
  Consider(Vec16::Load(a - 2 * s), Vec16::Load(b + 2 * s), &best_d, &best_a);
  Consider(Vec16::Load(a + 2 * s), Vec16::Load(b - 2 * s), &best_d, &best_a);
  return _mm_min_epu8(_mm_max_epu8(best_a, _mm_min_epu8(a0, b0)), _mm_max_epu8(a0, b0));
}

static inline void AverageBytes(const uint8_t* a, const uint8_t* b, uint8_t* out) {
  Vec16::Store(out, AverageCeil<Vec16>(Vec16::Load(a), Vec16::Load(b)));
}

void MotionLinePlanar420Sse2(const uint8_t* above, const uint8_t* own, const uint8_t* below, const uint8_t* map,
                             uint8_t* out, int32_t width) {
  const ptrdiff_t w = width;
  const __m128i all = _mm_set1_epi8(-1);
  AverageBytes(above, below, out);
  for (ptrdiff_t x = 16; x + 32 <= w; x += 16) {
    const __m128i m = Vec16::Load(map + x);
    __m128i v = Vec16::Load(own + x);
    // The median is worked out only for groups in which something moves.
    if (_mm_movemask_epi8(m) != 0) v = Select<Vec16>(m, EdgeDirectedMedian(above + x, below + x, 1, all), v);
    Vec16::Store(out + x, v);
  }
  AverageBytes(above + w - 16, below + w - 16, out + w - 16);
}

void MotionLinePacked422Sse2(const uint8_t* above, const uint8_t* own, const uint8_t* below, const uint8_t* map,
                             uint8_t* out, int32_t width) {
  const ptrdiff_t n = 2 * static_cast<ptrdiff_t>(width);
  const __m128i luma = _mm_set1_epi16(0x00FF);
  AverageBytes(above, below, out);
  for (ptrdiff_t i = 16; i + 32 <= n; i += 16) {
    const __m128i m = Vec8::Load(map + i / 2);
    __m128i v = Vec16::Load(own + i);
    if (_mm_movemask_epi8(m) != 0)
      v = Select<Vec16>(_mm_unpacklo_epi8(m, m), EdgeDirectedMedian(above + i, below + i, 2, luma), v);
    Vec16::Store(out + i, v);
  }
  AverageBytes(above + n - 16, below + n - 16, out + n - 16);
}

}  // namespace

const MotionKernels kMotionPlanar420Sse2 = {
    16, false, RawMotionMapPlanar420Sse2, ErodeRowsSse2, DilateRowsSse2, MotionLinePlanar420Sse2};
const MotionKernels kMotionPacked422Sse2 = {
    16, false, RawMotionMapPacked422Sse2, ErodeRowsSse2, DilateRowsSse2, MotionLinePacked422Sse2};

}  // namespace strovex
