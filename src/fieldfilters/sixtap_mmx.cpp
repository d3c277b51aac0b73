// Six-tap field interpolation, MMX: unsigned 16-bit lanes, 4 samples
// (Planar420) or 4 pixels (Packed422) per step.
#include <string.h>

#include "fieldfilters/fieldfilters.h"
#include "fieldfilters/sixtap.h"
#include "frame/simd_mmx.h"

namespace strovex {

namespace {

static inline __m64 Load4(const uint8_t* p) {
  int32_t v;
  memcpy(&v, p, 4);
  return _mm_cvtsi32_si64(v);
}
static inline void Store4(uint8_t* p, __m64 v) {
  const int32_t x = _mm_cvtsi64_si32(v);
  memcpy(p, &x, 4);
}

// One side of the filter sum, far - 5 mid + 36 near, formed as
// (far - mid) + 32 near - 4 (mid - near).
static inline __m64 HalfSum(__m64 near, __m64 mid, __m64 far) {
  const __m64 t = _mm_add_pi16(_mm_sub_pi16(far, mid), _mm_slli_pi16(near, 5));
  return _mm_sub_pi16(t, _mm_slli_pi16(_mm_sub_pi16(mid, near), 2));
}

static inline __m64 Select(__m64 mask, __m64 if_set, __m64 otherwise) {
  return _mm_or_si64(_mm_and_si64(mask, if_set), _mm_andnot_si64(mask, otherwise));
}

// The interpolated value of filter sum `sum`, checked against the woven
// words `woven`: returns the output words and sets `keep` where the woven
// value stays.
static inline __m64 Decide(__m64 sum, __m64 woven, __m64* keep) {
  const __m64 zero = _mm_setzero_si64();
  __m64 c = _mm_srai_pi16(sum, 6);
  c = _mm_unpacklo_pi8(_mm_packs_pu16(c, c), zero);
  // m = min(c, 255 - c): c mirrored about the middle when above 127.
  const __m64 upper = _mm_cmpgt_pi16(c, _mm_set1_pi16(0x007F));
  const __m64 m = _mm_xor_si64(c, _mm_and_si64(upper, _mm_set1_pi16(0x00FF)));
  const __m64 threshold =
      _mm_srai_pi16(_mm_sub_pi16(_mm_set1_pi16(0x0500), _mm_add_pi16(_mm_slli_pi16(m, 2), m)), 6);
  const __m64 distance = _mm_or_si64(_mm_subs_pu16(c, woven), _mm_subs_pu16(woven, c));
  *keep = _mm_cmpgt_pi16(threshold, distance);
  return Select(*keep, woven, c);
}

static inline __m64 Widen4(const uint8_t* p) { return _mm_unpacklo_pi8(Load4(p), _mm_setzero_si64()); }

}  // namespace

void SixTapBandPlanar420Mmx(const uint8_t* src, uint8_t* dst, ptrdiff_t stride, ptrdiff_t, ptrdiff_t first,
                            ptrdiff_t count) {
  const ptrdiff_t s = stride;
  for (ptrdiff_t k = 0; k < count; ++k) {
    const ptrdiff_t at = (first + 2 * k) * s;
    const uint8_t* p = src + at;
    uint8_t* out = dst + at;
    // The whole pitch, slack bytes included.
    for (ptrdiff_t x = 0; x + 4 <= s; x += 4) {
      const __m64 upper = HalfSum(Widen4(p + x - s), Widen4(p + x - 3 * s), Widen4(p + x - 5 * s));
      const __m64 lower = HalfSum(Widen4(p + x + s), Widen4(p + x + 3 * s), Widen4(p + x + 5 * s));
      __m64 keep;
      const __m64 v = Decide(_mm_adds_pi16(upper, lower), Widen4(p + x), &keep);
      Store4(out + x, _mm_packs_pu16(v, v));
    }
  }
  _mm_empty();
}

void SixTapBandPacked422Mmx(const uint8_t* src, uint8_t* dst, ptrdiff_t stride, ptrdiff_t line_bytes,
                            ptrdiff_t first, ptrdiff_t count) {
  const ptrdiff_t s = stride;
  const __m64 low = _mm_set1_pi16(0x00FF);
  for (ptrdiff_t k = 0; k < count; ++k) {
    const ptrdiff_t at = (first + 2 * k) * s;
    const uint8_t* p = src + at;
    uint8_t* out = dst + at;
    for (ptrdiff_t x = 0; x + 8 <= s; x += 8) {
      const __m64 a1 = mmx::Load(p + x - s), b1 = mmx::Load(p + x + s), own = mmx::Load(p + x);
      const __m64 upper = HalfSum(_mm_and_si64(a1, low), _mm_and_si64(mmx::Load(p + x - 3 * s), low),
                                  _mm_and_si64(mmx::Load(p + x - 5 * s), low));
      const __m64 lower = HalfSum(_mm_and_si64(b1, low), _mm_and_si64(mmx::Load(p + x + 3 * s), low),
                                  _mm_and_si64(mmx::Load(p + x + 5 * s), low));
      __m64 keep;
      const __m64 luma = Decide(_mm_adds_pi16(upper, lower), _mm_and_si64(own, low), &keep);
      const __m64 average = _mm_srli_pi16(_mm_add_pi16(_mm_srli_pi16(a1, 8), _mm_srli_pi16(b1, 8)), 1);
      const __m64 chroma = Select(keep, _mm_srli_pi16(own, 8), average);
      mmx::Store(out + x, _mm_or_si64(luma, _mm_slli_pi16(chroma, 8)));
    }
    // The kept line below; in place it is already there.
    if (src != dst) memcpy(out + s, p + s, static_cast<size_t>(line_bytes));
  }
  _mm_empty();
}

int32_t SimplePlanar420Mmx(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t pitch,
                           int32_t top_field) {
  return SixTapVectorRun(src, dst, width, height, pitch, top_field, Layout::Planar420, SixTapBandPlanar420Mmx, 8,
                         true);
}

int32_t SimplePacked422Mmx(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t pitch,
                           int32_t top_field) {
  return SixTapVectorRun(src, dst, width, height, pitch, top_field, Layout::Packed422, SixTapBandPacked422Mmx, 8,
                         true);
}

}  // namespace strovex
