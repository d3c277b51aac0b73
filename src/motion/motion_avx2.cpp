// Motion-adaptive interpolation of the SSE2 path, computed with AVX2: the
// same bytes, 32 per step. The 16-byte borders stay 16-byte steps, and a
// middle of an odd number of 16-byte groups ends with one 16-byte step; a
// group in which nothing moves is woven without its median, as on the SSE2
// path, but the test covers the 32 bytes of a step.
#include "frame/simd_avx2.h"
#include "motion/motion.h"

namespace strovex {

namespace {

using avx2::Vec16;
using avx2::Vec32;

// Replaces the current choice by the pair (ak, bk) where its difference is
// strictly smaller.
template <typename W>
static inline void Consider(typename W::V ak, typename W::V bk, typename W::V* best_d, typename W::V* best_a) {
  const typename W::V d = W::MinU8(*best_d, AbsDiff<W>(ak, bk));
  const typename W::V keep = W::CmpEq8(d, *best_d);  // the current difference is not larger
  *best_d = d;
  *best_a = W::Blend(keep, *best_a, W::AvgU8(ak, bk));
}

// The edge-directed median of the lanes at `a` (line above) and `b` (line
// below); neighbours of the same kind are `s` bytes apart. `d0_keep` masks
// the vertical difference (chroma lanes of Packed422 always keep it).
template <typename W>
static inline typename W::V EdgeDirectedMedian(const uint8_t* a, const uint8_t* b, ptrdiff_t s, typename W::V d0_keep) {
  const typename W::V a0 = W::Load(a), b0 = W::Load(b);
  typename W::V best_d = W::And(AbsDiff<W>(a0, b0), d0_keep);
  typename W::V best_a = W::AvgU8(a0, b0);
  // Ties keep the earlier direction of 0, -1, +1, -2, +2.
  Consider<W>(W::Load(a - s), W::Load(b + s), &best_d, &best_a);
  Consider<W>(W::Load(a + s), W::Load(b - s), &best_d, &best_a);
  Consider<W>(W::Load(a - 2 * s), W::Load(b + 2 * s), &best_d, &best_a);
  Consider<W>(W::Load(a + 2 * s), W::Load(b - 2 * s), &best_d, &best_a);
  return W::MinU8(W::MaxU8(best_a, W::MinU8(a0, b0)), W::MaxU8(a0, b0));
}

// One step of the middle at line byte `i`: the median where the mask `m`
// is set, the own bytes elsewhere.
template <typename W>
static inline void MiddleStep(const uint8_t* above, const uint8_t* own, const uint8_t* below, uint8_t* out, ptrdiff_t i,
                              typename W::V m, ptrdiff_t s, typename W::V d0_keep) {
  typename W::V v = W::Load(own + i);
  if (W::AnyMask(m)) v = Select<W>(m, EdgeDirectedMedian<W>(above + i, below + i, s, d0_keep), v);
  W::Store(out + i, v);
}

static inline void AverageBytes(const uint8_t* a, const uint8_t* b, uint8_t* out) {
  Vec16::Store(out, Vec16::AvgU8(Vec16::Load(a), Vec16::Load(b)));
}

void MotionLinePlanar420Avx2(const uint8_t* above, const uint8_t* own, const uint8_t* below, const uint8_t* map,
                             uint8_t* out, int32_t width) {
  const ptrdiff_t w = width;
  AverageBytes(above, below, out);
  ptrdiff_t x = 16;
  for (; x + 48 <= w; x += 32) MiddleStep<Vec32>(above, own, below, out, x, Vec32::Load(map + x), 1, Vec32::Set8(-1));
  if (x + 32 <= w) MiddleStep<Vec16>(above, own, below, out, x, Vec16::Load(map + x), 1, Vec16::Set8(-1));
  AverageBytes(above + w - 16, below + w - 16, out + w - 16);
}

// The map bytes of the 16 pixels of 32 line bytes, each widened to cover
// the pixel's two bytes: the two 8-byte halves of the 16 map bytes go to
// the two 128-bit halves, where the in-half interleave doubles them.
static inline __m256i PixelMask32(const uint8_t* map) {
  const __m256i q = _mm256_permute4x64_epi64(_mm256_castsi128_si256(Vec16::Load(map)), 0x50);
  return _mm256_unpacklo_epi8(q, q);
}
static inline __m128i PixelMask16(const uint8_t* map) {
  const __m128i q = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(map));
  return _mm_unpacklo_epi8(q, q);
}

void MotionLinePacked422Avx2(const uint8_t* above, const uint8_t* own, const uint8_t* below, const uint8_t* map,
                             uint8_t* out, int32_t width) {
  const ptrdiff_t n = 2 * static_cast<ptrdiff_t>(width);
  AverageBytes(above, below, out);
  ptrdiff_t i = 16;
  for (; i + 48 <= n; i += 32)
    MiddleStep<Vec32>(above, own, below, out, i, PixelMask32(map + i / 2), 2, Vec32::Set16(0x00FF));
  if (i + 32 <= n) MiddleStep<Vec16>(above, own, below, out, i, PixelMask16(map + i / 2), 2, Vec16::Set16(0x00FF));
  AverageBytes(above + n - 16, below + n - 16, out + n - 16);
}

}  // namespace

const MotionKernels kMotionPlanar420Avx2 = {
    16, false, RawMotionMapPlanar420Avx2, ErodeRowsAvx2, DilateRowsAvx2, MotionLinePlanar420Avx2};
const MotionKernels kMotionPacked422Avx2 = {
    16, false, RawMotionMapPacked422Avx2, ErodeRowsAvx2, DilateRowsAvx2, MotionLinePacked422Avx2};

}  // namespace strovex
