// The motion map on the MMX path: 8 bytes per step, flags 0x00/0xFF.
#include <string.h>

#include "frame/simd_mmx.h"
#include "motion/motion.h"

namespace strovex {

namespace {

// |a - b| - 15, saturated: nonzero exactly where the difference is 16 or
// more; widened to 0x00/0xFF.
static inline __m64 Large(__m64 a, __m64 b) {
  const __m64 e = _mm_subs_pu8(_mm_or_si64(_mm_subs_pu8(a, b), _mm_subs_pu8(b, a)), _mm_set1_pi8(15));
  return _mm_cmpeq_pi8(_mm_cmpeq_pi8(e, _mm_setzero_si64()), _mm_setzero_si64());
}

// 0xFF per byte that moves: large on line c, or on both u and l.
static inline __m64 Moving(const uint8_t* s, const uint8_t* p, ptrdiff_t stride) {
  const __m64 u = Large(mmx::Load(s), mmx::Load(p));
  const __m64 c = Large(mmx::Load(s + stride), mmx::Load(p + stride));
  const __m64 l = Large(mmx::Load(s + 2 * stride), mmx::Load(p + 2 * stride));
  return _mm_or_si64(c, _mm_and_si64(u, l));
}

}  // namespace

void RawMotionMapPlanar420Mmx(const uint8_t* src, const uint8_t* prev, uint8_t* map, int32_t width, int32_t height,
                              int32_t pitch) {
  const ptrdiff_t rows = MotionMapRows(height), w = width, p = pitch;
  for (ptrdiff_t k = 0; k < rows; ++k, src += 2 * p, prev += 2 * p, map += w)
    for (ptrdiff_t x = 0; x < w; x += 8) mmx::Store(map + x, Moving(src + x, prev + x, p));
  _mm_empty();
}

void RawMotionMapPacked422Mmx(const uint8_t* src, const uint8_t* prev, uint8_t* map, int32_t width, int32_t height,
                              int32_t pitch) {
  const ptrdiff_t rows = MotionMapRows(height), w = width, s = 2 * static_cast<ptrdiff_t>(pitch);
  const __m64 zero = _mm_setzero_si64();
  for (ptrdiff_t k = 0; k < rows; ++k, src += 2 * s, prev += 2 * s, map += w) {
    for (ptrdiff_t x = 0; x < w; x += 8) {
      // A pixel moves when its luma or its chroma byte does; 0xFFFF words
      // narrow to 0xFF.
      const __m64 lo = Moving(src + 2 * x, prev + 2 * x, s), hi = Moving(src + 2 * x + 8, prev + 2 * x + 8, s);
      const __m64 wlo = _mm_cmpeq_pi16(_mm_cmpeq_pi16(lo, zero), zero);
      const __m64 whi = _mm_cmpeq_pi16(_mm_cmpeq_pi16(hi, zero), zero);
      mmx::Store(map + x, _mm_packs_pi16(wlo, whi));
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
