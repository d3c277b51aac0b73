// Six-tap field interpolation, SSE2: unsigned 16-bit lanes, 16 samples
// (Planar420, as even and odd halves) or 8 pixels (Packed422) per step.
#include <string.h>

#include "fieldfilters/fieldfilters.h"
#include "fieldfilters/sixtap.h"
#include "frame/simd_sse2.h"

namespace strovex {

namespace {

// One side of the filter sum, far - 5 mid + 36 near, formed as
// (far - mid) + 32 near - 4 (mid - near).
static inline __m128i HalfSum(__m128i near, __m128i mid, __m128i far) {
  const __m128i t = _mm_add_epi16(_mm_sub_epi16(far, mid), _mm_slli_epi16(near, 5));
  return _mm_sub_epi16(t, _mm_slli_epi16(_mm_sub_epi16(mid, near), 2));
}

// The interpolated value of filter sum `sum`, checked against the woven
// words `woven`: returns the output words and sets `keep` where the woven
// value stays.
static inline __m128i Decide(__m128i sum, __m128i woven, __m128i* keep) {
  const __m128i zero = _mm_setzero_si128();
  __m128i c = _mm_srai_epi16(sum, 6);
  c = _mm_unpacklo_epi8(_mm_packus_epi16(c, c), zero);
  // m = min(c, 255 - c): c mirrored about the middle when above 127.
  const __m128i upper = _mm_cmpgt_epi16(c, _mm_set1_epi16(0x007F));
  const __m128i m = _mm_xor_si128(c, _mm_and_si128(upper, _mm_set1_epi16(0x00FF)));
  const __m128i threshold =
      _mm_srai_epi16(_mm_sub_epi16(_mm_set1_epi16(0x0500), _mm_add_epi16(_mm_slli_epi16(m, 2), m)), 6);
  const __m128i distance = _mm_or_si128(_mm_subs_epu16(c, woven), _mm_subs_epu16(woven, c));
  *keep = _mm_cmpgt_epi16(threshold, distance);
  return _mm_or_si128(_mm_and_si128(*keep, woven), _mm_andnot_si128(*keep, c));
}

static inline __m128i Even(__m128i v) { return _mm_and_si128(v, _mm_set1_epi16(0x00FF)); }
static inline __m128i Odd(__m128i v) { return _mm_srli_epi16(_mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xFF00))), 8); }

// The two halves of one side of the filter sum for a 16-byte block.
struct HalfSums {
  __m128i even, odd;
};
static inline HalfSums BlockHalfSum(__m128i near, __m128i mid, __m128i far) {
  return HalfSums{HalfSum(Even(near), Even(mid), Even(far)), HalfSum(Odd(near), Odd(mid), Odd(far))};
}

// One walk down one strip: `steps` band lines six lines apart from `p`
// (src) and `out` (dst). The lower half of each line comes from the three
// kept lines below it, which are also the upper half of the line six below.
static inline void Walk(const uint8_t* p, uint8_t* out, ptrdiff_t s, ptrdiff_t steps) {
  HalfSums upper = BlockHalfSum(sse2::Load(p - s), sse2::Load(p - 3 * s), sse2::Load(p - 5 * s));
  for (ptrdiff_t k = 0; k < steps; ++k) {
    const __m128i b1 = sse2::Load(p + s), b3 = sse2::Load(p + 3 * s), b5 = sse2::Load(p + 5 * s);
    const __m128i own = sse2::Load(p);
    const HalfSums lower = BlockHalfSum(b1, b3, b5);
    __m128i keep;
    const __m128i even = Decide(_mm_adds_epi16(upper.even, lower.even), Even(own), &keep);
    const __m128i odd = Decide(_mm_adds_epi16(upper.odd, lower.odd), Odd(own), &keep);
    sse2::Store(out, _mm_or_si128(even, _mm_slli_epi16(odd, 8)));
    upper = BlockHalfSum(b5, b3, b1);
    p += 6 * s;
    out += 6 * s;
  }
}

}  // namespace

void SixTapBandPlanar420Sse2(const uint8_t* src, uint8_t* dst, ptrdiff_t stride, ptrdiff_t line_bytes,
                             ptrdiff_t first, ptrdiff_t count) {
  const ptrdiff_t strips = line_bytes / 16;
  // Three walks, from lines first, first + 2 and first + 4, each over all
  // strips from left to right, together rebuild the `count` band lines.
  for (ptrdiff_t w = 0; w < 3 && w < count; ++w) {
    const ptrdiff_t steps = (count - w + 2) / 3;
    const ptrdiff_t at = (first + 2 * w) * stride;
    for (ptrdiff_t x = 0; x < 16 * strips; x += 16) Walk(src + at + x, dst + at + x, stride, steps);
  }
}

void SixTapBandPacked422Sse2(const uint8_t* src, uint8_t* dst, ptrdiff_t stride, ptrdiff_t line_bytes,
                             ptrdiff_t first, ptrdiff_t count) {
  const ptrdiff_t s = stride;
  const __m128i low = _mm_set1_epi16(0x00FF);
  for (ptrdiff_t k = 0; k < count; ++k) {
    const ptrdiff_t at = (first + 2 * k) * s;
    const uint8_t* p = src + at;
    uint8_t* out = dst + at;
    for (ptrdiff_t x = 0; x + 16 <= s; x += 16) {
      const __m128i a1 = sse2::Load(p + x - s), b1 = sse2::Load(p + x + s), own = sse2::Load(p + x);
      const __m128i upper = HalfSum(_mm_and_si128(a1, low), _mm_and_si128(sse2::Load(p + x - 3 * s), low),
                                    _mm_and_si128(sse2::Load(p + x - 5 * s), low));
      const __m128i lower = HalfSum(_mm_and_si128(b1, low), _mm_and_si128(sse2::Load(p + x + 3 * s), low),
                                    _mm_and_si128(sse2::Load(p + x + 5 * s), low));
      __m128i keep;
      const __m128i luma = Decide(_mm_adds_epi16(upper, lower), _mm_and_si128(own, low), &keep);
      const __m128i average = _mm_srli_epi16(_mm_add_epi16(_mm_srli_epi16(a1, 8), _mm_srli_epi16(b1, 8)), 1);
      const __m128i chroma =
          _mm_or_si128(_mm_and_si128(keep, _mm_srli_epi16(own, 8)), _mm_andnot_si128(keep, average));
      sse2::Store(out + x, _mm_or_si128(luma, _mm_slli_epi16(chroma, 8)));
    }
    // The kept line below; in place it is already there.
    if (src != dst) memcpy(out + s, p + s, static_cast<size_t>(line_bytes));
  }
}

int32_t SimplePlanar420Sse2(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t pitch,
                            int32_t top_field) {
  return SixTapVectorRun(src, dst, width, height, pitch, top_field, Layout::Planar420, SixTapBandPlanar420Sse2, 16);
}

int32_t SimplePacked422Sse2(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t pitch,
                            int32_t top_field) {
  return SixTapVectorRun(src, dst, width, height, pitch, top_field, Layout::Packed422, SixTapBandPacked422Sse2, 16);
}

}  // namespace strovex
