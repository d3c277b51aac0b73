// The motion map on the MMX path: 8 bytes per step, flags 0x00/0xFF.
#include <string.h>

#include "frame/simd_mmx.h"
#include "motion/motion.h"

namespace strovex {

namespace {

// Bit 7 of each byte is set where |a - b| is 16 or more: |a - b| + 112,
// saturated, reaches 128 exactly then. The other bits carry no meaning, so
// the rows combine these bytes with AND and OR alone and widen bit 7 to
// 0x00/0xFF once per row, which takes fewer steps than widening every line.
static inline __m64 Large(const uint8_t* a, const uint8_t* b) {
  const __m64 va = mmx::Load(a), vb = mmx::Load(b);
  return _mm_adds_pu8(_mm_or_si64(_mm_subs_pu8(va, vb), _mm_subs_pu8(vb, va)), _mm_set1_pi8(112));
}

// Walks one 8-byte column down the rows: row k moves where line 2k + 1 is
// large, or lines 2k and 2k + 2 both are (bit 7 as in Large). Line 2k + 2
// is line 2k of the next row, so each line is compared once.
template <typename Out>
static inline void MovingColumn(const uint8_t* s, const uint8_t* p, ptrdiff_t stride, ptrdiff_t rows, Out out) {
  __m64 u = Large(s, p);
  for (ptrdiff_t k = 0; k < rows; ++k) {
    s += 2 * stride;
    p += 2 * stride;
    const __m64 c = Large(s - stride, p - stride), l = Large(s, p);
    out(k, _mm_or_si64(c, _mm_and_si64(u, l)));
    u = l;
  }
}

}  // namespace

void RawMotionMapPlanar420Mmx(const uint8_t* src, const uint8_t* prev, uint8_t* map, int32_t width, int32_t height,
                              int32_t pitch) {
  const ptrdiff_t rows = MotionMapRows(height), w = width;
  const __m64 zero = _mm_setzero_si64();
  for (ptrdiff_t x = 0; x < w; x += 8)
    MovingColumn(src + x, prev + x, pitch, rows,
                 [&](ptrdiff_t k, __m64 m) { mmx::Store(map + k * w + x, _mm_cmpgt_pi8(zero, m)); });
  _mm_empty();
}

void RawMotionMapPacked422Mmx(const uint8_t* src, const uint8_t* prev, uint8_t* map, int32_t width, int32_t height,
                              int32_t pitch) {
  const ptrdiff_t rows = MotionMapRows(height), w = width, stride = 2 * static_cast<ptrdiff_t>(pitch);
  // 8 pixels per step as two 8-byte columns, walked down together as in
  // MovingColumn. A pixel moves when its luma or its chroma byte does: bit
  // 7 of either byte, gathered into bit 15 of the pixel's word, spread over
  // the word by the arithmetic shift; 0xFFFF words narrow to 0xFF.
  auto pixels = [](__m64 m) { return _mm_srai_pi16(_mm_or_si64(m, _mm_slli_pi16(m, 8)), 15); };
  for (ptrdiff_t x = 0; x < w; x += 8) {
    const uint8_t* s = src + 2 * x;
    const uint8_t* p = prev + 2 * x;
    __m64 u0 = Large(s, p), u1 = Large(s + 8, p + 8);
    for (ptrdiff_t k = 0; k < rows; ++k) {
      s += 2 * stride;
      p += 2 * stride;
      const __m64 c0 = Large(s - stride, p - stride), l0 = Large(s, p);
      const __m64 c1 = Large(s - stride + 8, p - stride + 8), l1 = Large(s + 8, p + 8);
      const __m64 m0 = _mm_or_si64(c0, _mm_and_si64(u0, l0)), m1 = _mm_or_si64(c1, _mm_and_si64(u1, l1));
      mmx::Store(map + k * w + x, _mm_packs_pi16(pixels(m0), pixels(m1)));
      u0 = l0;
      u1 = l1;
    }
  }
  _mm_empty();
}

namespace {

// The five flags of each lane's cross, as 0x00/0xFF.
struct Cross {
  __m64 c, l, r, u, d;
};
static inline Cross LoadCross(const uint8_t* f, ptrdiff_t w) {
  return Cross{mmx::Load(f), mmx::Load(f - 1), mmx::Load(f + 1), mmx::Load(f - w), mmx::Load(f + w)};
}

// Filters rows `first` to `last` of `from` into `to`; each row keeps its
// 8 border columns at both ends.
template <bool kErode>
static inline void FilterRows(const uint8_t* from, uint8_t* to, ptrdiff_t w, ptrdiff_t first, ptrdiff_t last) {
  for (ptrdiff_t r = first; r <= last; ++r) {
    const uint8_t* f = from + r * w;
    uint8_t* t = to + r * w;
    memcpy(t, f, 8);
    memcpy(t + w - 8, f + w - 8, 8);
    for (ptrdiff_t c = 8; c + 16 <= w; c += 8) {
      const Cross x = LoadCross(f + c, w);
      __m64 out;
      if (kErode) {
        // Adding five 0xFF bytes gives -n; set when n >= 4.
        const __m64 sum = _mm_add_pi8(_mm_add_pi8(_mm_add_pi8(x.c, x.l), _mm_add_pi8(x.r, x.u)), x.d);
        out = _mm_cmpgt_pi8(_mm_set1_pi8(-3), sum);
      } else {
        out = _mm_or_si64(_mm_or_si64(_mm_or_si64(x.c, x.l), _mm_or_si64(x.r, x.u)), x.d);
      }
      mmx::Store(t + c, out);
    }
  }
}

}  // namespace

void ErodeRowsMmx(const uint8_t* from, uint8_t* to, int32_t width, ptrdiff_t first, ptrdiff_t last) {
  FilterRows<true>(from, to, width, first, last);
  _mm_empty();
}

void DilateRowsMmx(const uint8_t* from, uint8_t* to, int32_t width, ptrdiff_t first, ptrdiff_t last) {
  FilterRows<false>(from, to, width, first, last);
  _mm_empty();
}

void ErodeMotionMapMmx(const uint8_t* from, uint8_t* to, int32_t width, int32_t height) {
  ErodeMotionMapWith(ErodeRowsMmx, from, to, width, height);
}

void DilateMotionMapMmx(const uint8_t* from, uint8_t* to, int32_t width, int32_t height) {
  DilateMotionMapWith(DilateRowsMmx, from, to, width, height);
}

}  // namespace strovex
