// The motion map of the SSE2 path, built with AVX2: 32 bytes per step (a
// row of an odd number of 16-byte groups ends with one 16-byte step), the
// same flags 0x00/0xFF and the same 16 unfiltered border columns.
//
// The raw test walks the map two rows at a time along their five picture
// lines, which the processor fetches ahead. (The SSE2 builder walks 16-byte
// columns down the rows; on 1920-byte lines its loads wait on the memory
// for about half of its time.)
#include <type_traits>

#include "frame/simd_avx2.h"
#include "motion/motion.h"
#include "motion/motionmap_filters.h"

namespace strovex {

namespace {

using avx2::Vec16;
using avx2::Vec32;

// |a - b| per byte of two pictures.
template <typename W>
static inline typename W::V Diff(const uint8_t* a, const uint8_t* b) {
  return AbsDiff<W>(W::Load(a), W::Load(b));
}

// A lane of a map row moves where the difference on its middle line c is
// 16 or more, or on both lines u and l around it: max(c, min(u, l)) >= 16.
// (The SSE2 builder takes 15 off each difference, saturated, and tests the
// same max and min for nonzero; taking 15 off commutes with both.)
// 0xFF per moving byte.
template <typename W>
static inline typename W::V ByteFlags(typename W::V u, typename W::V c, typename W::V l) {
  const typename W::V m = W::MaxU8(c, W::MinU8(u, l));
  return W::CmpEq8(W::MaxU8(m, W::Set8(16)), m);
}
// 0xFFFF per 16-bit pixel of which either byte moves.
template <typename W>
static inline typename W::V WordFlags(typename W::V u, typename W::V c, typename W::V l) {
  const typename W::V m = W::SubsU8(W::MaxU8(c, W::MinU8(u, l)), W::Set8(15));
  return W::CmpEq16(W::CmpEq16(m, W::Zero()), W::Zero());
}

// Two map rows at a time: rows k and k + 1 read lines 2k to 2k + 4, and
// line 2k + 2 is compared once for both. `out(i, upper, lower)` stores
// the flags of line byte i. A last row on its own reads three lines.
template <typename W, typename Out>
static inline void MovingRows(const uint8_t* s, const uint8_t* p, ptrdiff_t stride, ptrdiff_t i, bool pair, Out out) {
  const typename W::V u = Diff<W>(s + i, p + i), c = Diff<W>(s + stride + i, p + stride + i);
  const typename W::V l = Diff<W>(s + 2 * stride + i, p + 2 * stride + i);
  if (!pair) {
    out(i, u, c, l, l, l);
    return;
  }
  const typename W::V c2 = Diff<W>(s + 3 * stride + i, p + 3 * stride + i);
  const typename W::V l2 = Diff<W>(s + 4 * stride + i, p + 4 * stride + i);
  out(i, u, c, l, c2, l2);
}

}  // namespace

void RawMotionMapPlanar420Avx2(const uint8_t* src, const uint8_t* prev, uint8_t* map, int32_t width, int32_t height,
                               int32_t pitch) {
  const ptrdiff_t rows = MotionMapRows(height), w = width, p = pitch;
  for (ptrdiff_t k = 0; k < rows; k += 2, src += 4 * p, prev += 4 * p, map += 2 * w) {
    const bool pair = k + 1 < rows;
    auto out = [&](ptrdiff_t x, auto u, auto c, auto l, auto c2, auto l2) {
      typedef typename std::conditional<sizeof(u) == 32, Vec32, Vec16>::type W;
      W::Store(map + x, ByteFlags<W>(u, c, l));
      if (pair) W::Store(map + w + x, ByteFlags<W>(l, c2, l2));
    };
    ptrdiff_t x = 0;
    for (; x + 32 <= w; x += 32) MovingRows<Vec32>(src, prev, p, x, pair, out);
    if (x < w) MovingRows<Vec16>(src, prev, p, x, pair, out);
  }
}

namespace {

// The flags of 16 pixels from the word flags of their 32 line bytes: the
// in-half narrowing leaves the quarters in the order 0, 2, 1, 3, and the
// permute puts them back; the low half holds the 16 flags.
static inline __m128i Narrow16(__m256i words) {
  return _mm256_castsi256_si128(_mm256_permute4x64_epi64(Vec32::PackS16(words, words), 0xD8));
}

}  // namespace

void RawMotionMapPacked422Avx2(const uint8_t* src, const uint8_t* prev, uint8_t* map, int32_t width, int32_t height,
                               int32_t pitch) {
  const ptrdiff_t rows = MotionMapRows(height), w = width, s = 2 * static_cast<ptrdiff_t>(pitch), n = 2 * w;
  for (ptrdiff_t k = 0; k < rows; k += 2, src += 4 * s, prev += 4 * s, map += 2 * w) {
    const bool pair = k + 1 < rows;
    // A line holds a multiple of 32 bytes, 16 flags each.
    for (ptrdiff_t i = 0; i < n; i += 32)
      MovingRows<Vec32>(src, prev, s, i, pair,
                        [&](ptrdiff_t at, __m256i u, __m256i c, __m256i l, __m256i c2, __m256i l2) {
                          Vec16::Store(map + at / 2, Narrow16(WordFlags<Vec32>(u, c, l)));
                          if (pair) Vec16::Store(map + w + at / 2, Narrow16(WordFlags<Vec32>(l, c2, l2)));
                        });
  }
}

void ErodeRowsAvx2(const uint8_t* from, uint8_t* to, int32_t width, ptrdiff_t first, ptrdiff_t last) {
  FilterRows<true, true, Vec32>(from, to, width, first, last);
}

void DilateRowsAvx2(const uint8_t* from, uint8_t* to, int32_t width, ptrdiff_t first, ptrdiff_t last) {
  FilterRows<false, true, Vec32>(from, to, width, first, last);
}

}  // namespace strovex
