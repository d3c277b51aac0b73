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

// The even bytes of a block as words, and the odd bytes (the high byte of
// each word, shifted down; the shift alone clears the byte above it).
static inline __m128i Even(__m128i v) { return _mm_and_si128(v, _mm_set1_epi16(0x00FF)); }
static inline __m128i Odd(__m128i v) { return _mm_srli_epi16(v, 8); }

// The agreement test: the keep mask for interpolated words `c` (clamped to
// 0..255) and woven words `woven`, T > |c - woven| with
// T = (1280 - 5 m) >> 6 and m = c mirrored about the middle above 127.
static inline __m128i KeepMask(__m128i c, __m128i woven) {
  const __m128i upper = _mm_cmpgt_epi16(c, _mm_set1_epi16(0x007F));
  const __m128i m = _mm_xor_si128(c, _mm_and_si128(upper, _mm_set1_epi16(0x00FF)));
  const __m128i threshold =
      _mm_srai_epi16(_mm_sub_epi16(_mm_set1_epi16(0x0500), _mm_add_epi16(_mm_slli_epi16(m, 2), m)), 6);
  const __m128i distance = _mm_or_si128(_mm_subs_epu16(c, woven), _mm_subs_epu16(woven, c));
  return _mm_cmpgt_epi16(threshold, distance);
}

static inline __m128i Select(__m128i mask, __m128i if_set, __m128i otherwise) {
  return _mm_or_si128(_mm_and_si128(mask, if_set), _mm_andnot_si128(mask, otherwise));
}

// The interpolated value of filter sum `sum` (clamped by a pack with
// unsigned saturation and widened again), checked against the woven words
// `woven`: returns the output words and sets `keep` where the woven value
// stays.
static inline __m128i Decide(__m128i sum, __m128i woven, __m128i* keep) {
  __m128i c = _mm_srai_epi16(sum, 6);
  c = _mm_unpacklo_epi8(_mm_packus_epi16(c, c), _mm_setzero_si128());
  *keep = KeepMask(c, woven);
  return Select(*keep, woven, c);
}

// The lower half of the filter sum of a band line from the kept lines 1, 3
// and 5 below it, and from the same three lines the upper half of the line
// six below: (b5 - b3) + 32 b1 - 4 (b3 - b1) and (b1 - b3) + 32 b5 - 4 (b3 - b5).
static inline void BothHalves(__m128i b1, __m128i b3, __m128i b5, __m128i* lower, __m128i* carried) {
  const __m128i d53 = _mm_sub_epi16(b5, b3), d13 = _mm_sub_epi16(b1, b3);
  *lower = _mm_add_epi16(_mm_add_epi16(d53, _mm_slli_epi16(b1, 5)), _mm_slli_epi16(d13, 2));
  *carried = _mm_add_epi16(_mm_add_epi16(d13, _mm_slli_epi16(b5, 5)), _mm_slli_epi16(d53, 2));
}

// One walk down one strip: `steps` band lines six lines apart from `p`
// (src) and `out` (dst). The lower half of each line comes from the three
// kept lines below it, which also give the upper half of the line six below.
static inline void Walk(const uint8_t* p, uint8_t* out, ptrdiff_t s, ptrdiff_t steps) {
  const __m128i a1 = sse2::Load(p - s), a3 = sse2::Load(p - 3 * s), a5 = sse2::Load(p - 5 * s);
  __m128i upper_even = HalfSum(Even(a1), Even(a3), Even(a5));
  __m128i upper_odd = HalfSum(Odd(a1), Odd(a3), Odd(a5));
  const __m128i zero = _mm_setzero_si128();
  for (ptrdiff_t k = 0; k < steps; ++k) {
    const __m128i b1 = sse2::Load(p + s), b3 = sse2::Load(p + 3 * s), b5 = sse2::Load(p + 5 * s);
    const __m128i own = sse2::Load(p);
    __m128i lower_even, lower_odd, next_even, next_odd;
    BothHalves(Even(b1), Even(b3), Even(b5), &lower_even, &next_even);
    BothHalves(Odd(b1), Odd(b3), Odd(b5), &lower_odd, &next_odd);
    // c of both halves, clamped to 0..255 by one pack with unsigned
    // saturation and widened again.
    const __m128i packed = _mm_packus_epi16(_mm_srai_epi16(_mm_adds_epi16(upper_even, lower_even), 6),
                                            _mm_srai_epi16(_mm_adds_epi16(upper_odd, lower_odd), 6));
    const __m128i c_even = _mm_unpacklo_epi8(packed, zero), c_odd = _mm_unpackhi_epi8(packed, zero);
    const __m128i woven_even = Even(own), woven_odd = Odd(own);
    const __m128i keep_even = KeepMask(c_even, woven_even), keep_odd = KeepMask(c_odd, woven_odd);
    const __m128i even = Select(keep_even, woven_even, c_even), odd = Select(keep_odd, woven_odd, c_odd);
    sse2::Store(out, _mm_or_si128(even, _mm_slli_epi16(odd, 8)));
    upper_even = next_even;
    upper_odd = next_odd;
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
  // Each word is one pixel: luma in its low byte (Even), chroma in its high
  // byte (Odd).
  for (ptrdiff_t k = 0; k < count; ++k) {
    const ptrdiff_t at = (first + 2 * k) * s;
    const uint8_t* p = src + at;
    uint8_t* out = dst + at;
    for (ptrdiff_t x = 0; x + 16 <= s; x += 16) {
      const __m128i a1 = sse2::Load(p + x - s), b1 = sse2::Load(p + x + s), own = sse2::Load(p + x);
      const __m128i upper = HalfSum(Even(a1), Even(sse2::Load(p + x - 3 * s)), Even(sse2::Load(p + x - 5 * s)));
      const __m128i lower = HalfSum(Even(b1), Even(sse2::Load(p + x + 3 * s)), Even(sse2::Load(p + x + 5 * s)));
      __m128i keep;
      const __m128i luma = Decide(_mm_adds_epi16(upper, lower), Even(own), &keep);
      const __m128i average = _mm_srli_epi16(_mm_add_epi16(Odd(a1), Odd(b1)), 1);
      const __m128i chroma = Select(keep, Odd(own), average);
      sse2::Store(out + x, _mm_or_si128(luma, _mm_slli_epi16(chroma, 8)));
    }
    // The kept line below; in place it is already there.
    if (src != dst) memcpy(out + s, p + s, static_cast<size_t>(line_bytes));
  }
}

int32_t SimplePlanar420Sse2(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t pitch,
                            int32_t top_field) {
  return SixTapVectorRun(src, dst, width, height, pitch, top_field, Layout::Planar420, SixTapBandPlanar420Sse2, 16,
                         false);
}

int32_t SimplePacked422Sse2(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t pitch,
                            int32_t top_field) {
  return SixTapVectorRun(src, dst, width, height, pitch, top_field, Layout::Packed422, SixTapBandPacked422Sse2, 16,
                         true);
}

}  // namespace strovex
