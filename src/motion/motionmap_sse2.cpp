// The motion map on the SSE2 path: 16 bytes per step, flags 0x00/0xFF.
#include <string.h>

#include "frame/simd_sse2.h"
#include "motion/motion.h"

namespace strovex {

namespace {

// |a - b| - 15, saturated: nonzero exactly where the difference is 16 or
// more.
static inline __m128i Excess(__m128i a, __m128i b) {
  return _mm_subs_epu8(_mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a)), _mm_set1_epi8(15));
}

// Nonzero per byte that moves: large on line c, or on both u and l (the
// smaller of two excesses is nonzero when both are).
static inline __m128i Moving(const uint8_t* s, const uint8_t* p, ptrdiff_t stride) {
  const __m128i u = Excess(sse2::Load(s), sse2::Load(p));
  const __m128i c = Excess(sse2::Load(s + stride), sse2::Load(p + stride));
  const __m128i l = Excess(sse2::Load(s + 2 * stride), sse2::Load(p + 2 * stride));
  return _mm_max_epu8(c, _mm_min_epu8(u, l));
}

// 0xFF where nonzero.
static inline __m128i Widen(__m128i v) {
  return _mm_cmpeq_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128()), _mm_setzero_si128());
}

}  // namespace

void RawMotionMapPlanar420Sse2(const uint8_t* src, const uint8_t* prev, uint8_t* map, int32_t width, int32_t height,
                               int32_t pitch) {
  const ptrdiff_t rows = MotionMapRows(height), w = width, p = pitch;
  for (ptrdiff_t k = 0; k < rows; ++k, src += 2 * p, prev += 2 * p, map += w)
    for (ptrdiff_t x = 0; x < w; x += 16) sse2::Store(map + x, Widen(Moving(src + x, prev + x, p)));
}

void RawMotionMapPacked422Sse2(const uint8_t* src, const uint8_t* prev, uint8_t* map, int32_t width, int32_t height,
                               int32_t pitch) {
  const ptrdiff_t rows = MotionMapRows(height), w = width, s = 2 * static_cast<ptrdiff_t>(pitch);
  const __m128i zero = _mm_setzero_si128();
  for (ptrdiff_t k = 0; k < rows; ++k, src += 2 * s, prev += 2 * s, map += w) {
    for (ptrdiff_t x = 0; x < w; x += 8) {
      // A pixel moves when its luma or its chroma byte does; 0xFFFF words
      // narrow to 0xFF.
      const __m128i words = _mm_cmpeq_epi16(_mm_cmpeq_epi16(Moving(src + 2 * x, prev + 2 * x, s), zero), zero);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(map + x), _mm_packs_epi16(words, words));
    }
  }
}

namespace {

// Filters rows `first` to `last` of `from` into `to`; each row keeps its
// 16 border columns at both ends.
template <bool kErode>
static inline void FilterRows(const uint8_t* from, uint8_t* to, ptrdiff_t w, ptrdiff_t first, ptrdiff_t last) {
  const __m128i minus_three = _mm_set1_epi8(-3);
  for (ptrdiff_t r = first; r <= last; ++r) {
    const uint8_t* f = from + r * w;
    uint8_t* t = to + r * w;
    sse2::Store(t, sse2::Load(f));
    sse2::Store(t + w - 16, sse2::Load(f + w - 16));
    for (ptrdiff_t c = 16; c + 32 <= w; c += 16) {
      const uint8_t* p = f + c;
      const __m128i a = sse2::Load(p), l = sse2::Load(p - 1), rr = sse2::Load(p + 1);
      const __m128i u = sse2::Load(p - w), d = sse2::Load(p + w);
      __m128i out;
      if (kErode) {
        // Adding five 0xFF bytes gives -n; set when n >= 4.
        const __m128i sum = _mm_add_epi8(_mm_add_epi8(_mm_add_epi8(a, l), _mm_add_epi8(rr, u)), d);
        out = _mm_cmpgt_epi8(minus_three, sum);
      } else {
        out = _mm_or_si128(_mm_or_si128(_mm_or_si128(a, l), _mm_or_si128(rr, u)), d);
      }
      sse2::Store(t + c, out);
    }
  }
}

}  // namespace

void ErodeRowsSse2(const uint8_t* from, uint8_t* to, int32_t width, ptrdiff_t first, ptrdiff_t last) {
  FilterRows<true>(from, to, width, first, last);
}

void DilateRowsSse2(const uint8_t* from, uint8_t* to, int32_t width, ptrdiff_t first, ptrdiff_t last) {
  FilterRows<false>(from, to, width, first, last);
}

void ErodeMotionMapSse2(const uint8_t* from, uint8_t* to, int32_t width, int32_t height) {
  ErodeMotionMapWith(ErodeRowsSse2, from, to, width, height);
}

void DilateMotionMapSse2(const uint8_t* from, uint8_t* to, int32_t width, int32_t height) {
  DilateMotionMapWith(DilateRowsSse2, from, to, width, height);
}

}  // namespace strovex
