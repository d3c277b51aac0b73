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

// The agreement test on 16 bytes at once, for interpolated bytes `c` and
// woven bytes `woven`: the output bytes, the woven byte where T > |c - o|,
// else c. T = (1280 - 5 m) >> 6 equals 20 - ceil(5 m / 64), so the woven byte
// stays where ceil(5 m / 64) < 20 - |c - o|; ceil(5 m / 64) is formed as
// ceil(ceil(5 m / 4) / 16) with ceil(5 m / 4) = m + ceil(m / 4) <= 159, all
// within bytes.
static inline __m128i DecideBytes(__m128i c, __m128i woven) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i distance = _mm_or_si128(_mm_subs_epu8(c, woven), _mm_subs_epu8(woven, c));
  // m = min(c, 255 - c): c with its bits flipped where its top bit is set.
  const __m128i m = _mm_xor_si128(c, _mm_cmpgt_epi8(zero, c));
  const __m128i five_quarters = _mm_add_epi8(m, _mm_avg_epu8(_mm_avg_epu8(m, zero), zero));
  const __m128i drop = _mm_and_si128(_mm_srli_epi16(_mm_add_epi8(five_quarters, _mm_set1_epi8(15)), 4),
                                     _mm_set1_epi8(0x0F));
  const __m128i keep = _mm_cmpgt_epi8(_mm_subs_epu8(_mm_set1_epi8(20), distance), drop);
  return Select(keep, woven, c);
}

static inline __m128i Low(__m128i v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
static inline __m128i High(__m128i v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }

// A widened block: its low and high eight bytes as words. Each sample's
// lane arithmetic does not depend on the lane it occupies, and the final
// pack puts the bytes back in place.
struct Words {
  __m128i low, high;
};
static inline Words Widen(__m128i v) { return Words{Low(v), High(v)}; }

// The filter sum 36 (k2 + k3) - 5 (k1 + k4) + (k0 + k5) of the kept lines
// k0 .. k5 around a band line (5, 3, 1 above, 1, 3, 5 below). It lies well
// inside the 16-bit range, so wrapping arithmetic gives it exactly.
static inline __m128i FilterSum(__m128i k0, __m128i k1, __m128i k2, __m128i k3, __m128i k4, __m128i k5) {
  const __m128i near = _mm_mullo_epi16(_mm_add_epi16(k2, k3), _mm_set1_epi16(36));
  const __m128i mid = _mm_mullo_epi16(_mm_add_epi16(k1, k4), _mm_set1_epi16(5));
  return _mm_add_epi16(_mm_sub_epi16(near, mid), _mm_add_epi16(k0, k5));
}

// One strip, 16 bytes wide, walked down the `count` band lines from `p`
// (src) and `out` (dst) with a window of the six kept lines around the
// current band line: each step loads one new kept line and the woven line.
// With kCopyKept the kept lines read are also copied to dst, which spares
// the picture copy a second pass over them.
template <bool kCopyKept>
static inline void Sweep(const uint8_t* p, uint8_t* out, ptrdiff_t s, ptrdiff_t count) {
  auto kept = [&](ptrdiff_t d) {
    const __m128i v = sse2::Load(p + d * s);
    if (kCopyKept) sse2::Store(out + d * s, v);
    return Widen(v);
  };
  Words k0 = kept(-5), k1 = kept(-3), k2 = kept(-1), k3 = kept(1), k4 = kept(3);
  for (ptrdiff_t k = 0; k < count; ++k) {
    const Words k5 = kept(5);
    // c, clamped to 0..255 by the pack with unsigned saturation.
    const __m128i c =
        _mm_packus_epi16(_mm_srai_epi16(FilterSum(k0.low, k1.low, k2.low, k3.low, k4.low, k5.low), 6),
                         _mm_srai_epi16(FilterSum(k0.high, k1.high, k2.high, k3.high, k4.high, k5.high), 6));
    sse2::Store(out, DecideBytes(c, sse2::Load(p)));
    k0 = k1;
    k1 = k2;
    k2 = k3;
    k3 = k4;
    k4 = k5;
    p += 2 * s;
    out += 2 * s;
  }
}

}  // namespace

void SixTapBandPlanar420Sse2(const uint8_t* src, uint8_t* dst, ptrdiff_t stride, ptrdiff_t line_bytes,
                             ptrdiff_t first, ptrdiff_t count) {
  // Every band line of a strip is computed from its own six kept lines, so
  // the order of strips and lines does not change a byte; walking each strip
  // down the whole band reads every kept line once.
  const ptrdiff_t at = first * stride;
  for (ptrdiff_t x = 0; x + 16 <= line_bytes; x += 16) {
    if (src == dst)
      Sweep<false>(src + at + x, dst + at + x, stride, count);
    else
      Sweep<true>(src + at + x, dst + at + x, stride, count);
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
                         false, true);
}

int32_t SimplePacked422Sse2(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t pitch,
                            int32_t top_field) {
  return SixTapVectorRun(src, dst, width, height, pitch, top_field, Layout::Packed422, SixTapBandPacked422Sse2, 16,
                         true, false);
}

}  // namespace strovex
