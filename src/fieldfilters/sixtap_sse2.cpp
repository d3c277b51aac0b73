// Six-tap field interpolation, SSE2: unsigned 16-bit lanes, 16 samples
// (Planar420, as low and high halves) or 8 pixels (Packed422) per step.
#include <string.h>

#include "fieldfilters/sixtap.h"
#include "fieldfilters/sixtap_window.h"
#include "frame/simd_sse2.h"

namespace strovex {

namespace {

// The agreement test on words: the keep mask for interpolated words `c`
// (0..255) and woven words `woven`, T > |c - woven| with
// T = (1280 - 5 m) >> 6 and m = min(c, 255 - c).
static inline __m128i KeepMask(__m128i c, __m128i woven) {
  const __m128i m = _mm_min_epi16(c, _mm_xor_si128(c, _mm_set1_epi16(0x00FF)));
  const __m128i threshold =
      _mm_srai_epi16(_mm_sub_epi16(_mm_set1_epi16(0x0500), _mm_mullo_epi16(m, _mm_set1_epi16(5))), 6);
  const __m128i distance = _mm_or_si128(_mm_subs_epu16(c, woven), _mm_subs_epu16(woven, c));
  return _mm_cmpgt_epi16(threshold, distance);
}

// The agreement test on 16 bytes at once, for interpolated bytes `c` and
// woven bytes `woven`: the output bytes, the woven byte where T > |c - o|,
// else c. T = (1280 - 5 m) >> 6 equals 20 - ceil(5 m / 64), so the woven byte
// stays where ceil(5 m / 64) < 20 - |c - o|; ceil(5 m / 64) is formed as
// ceil(ceil(5 m / 4) / 16) with ceil(5 m / 4) = m + ceil(m / 4) <= 159, all
// within bytes.
static inline __m128i DecideBytes(__m128i c, __m128i woven) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i distance = sse2::AbsDiff(c, woven);
  // m = min(c, 255 - c): c with its bits flipped where its top bit is set.
  const __m128i m = _mm_xor_si128(c, _mm_cmpgt_epi8(zero, c));
  const __m128i five_quarters = _mm_add_epi8(m, _mm_avg_epu8(_mm_avg_epu8(m, zero), zero));
  const __m128i drop =
      _mm_and_si128(_mm_srli_epi16(_mm_add_epi8(five_quarters, _mm_set1_epi8(15)), 4), _mm_set1_epi8(0x0F));
  const __m128i keep = _mm_cmpgt_epi8(_mm_subs_epu8(_mm_set1_epi8(20), distance), drop);
  return sse2::Select(keep, woven, c);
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
    Turn(k0, k1, k2, k3, k4, k5);
    p += 2 * s;
    out += 2 * s;
  }
}

// One Packed422 strip, 16 bytes (8 pixels) wide, walked down the `count`
// band lines from `p` (src) and `out` (dst) with a window of the luma words
// of the six kept lines around the current band line. Each word is one
// pixel: luma in its low byte, chroma in its high byte. The keep decision of
// the luma governs the whole pixel: the woven pixel stays, or the pixel
// becomes c with the rounded-down average chroma of the lines above and
// below. With kCopyKept the kept line below each band line is copied.
template <bool kCopyKept>
static inline void PackedSweep(const uint8_t* p, uint8_t* out, ptrdiff_t s, ptrdiff_t count) {
  const __m128i luma = _mm_set1_epi16(0x00FF);
  auto kept = [&](ptrdiff_t d) { return _mm_and_si128(sse2::Load(p + d * s), luma); };
  __m128i k0 = kept(-5), k1 = kept(-3), k2 = kept(-1), k3 = kept(1), k4 = kept(3);
  for (ptrdiff_t k = 0; k < count; ++k) {
    const __m128i k5 = kept(5);
    const __m128i above = sse2::Load(p - s), below = sse2::Load(p + s), own = sse2::Load(p);
    if (kCopyKept) sse2::Store(out + s, below);
    // c, clamped to 0..255.
    const __m128i c =
        _mm_min_epi16(_mm_max_epi16(_mm_srai_epi16(FilterSum(k0, k1, k2, k3, k4, k5), 6), _mm_setzero_si128()), luma);
    const __m128i keep = KeepMask(c, _mm_and_si128(own, luma));
    const __m128i rebuilt = _mm_or_si128(c, _mm_andnot_si128(luma, sse2::AverageFloor(above, below)));
    sse2::Store(out, sse2::Select(keep, own, rebuilt));
    Turn(k0, k1, k2, k3, k4, k5);
    p += 2 * s;
    out += 2 * s;
  }
}

void SixTapBandPlanar420Sse2(const uint8_t* src, uint8_t* dst, ptrdiff_t stride, ptrdiff_t line_bytes, ptrdiff_t first,
                             ptrdiff_t count) {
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

void SixTapBandPacked422Sse2(const uint8_t* src, uint8_t* dst, ptrdiff_t stride, ptrdiff_t line_bytes, ptrdiff_t first,
                             ptrdiff_t count) {
  // The whole line of each band line, slack bytes included; the kept line
  // below it over its picture bytes.
  const ptrdiff_t at = first * stride;
  for (ptrdiff_t x = 0; x + 16 <= stride; x += 16) {
    if (src != dst && x < line_bytes)
      PackedSweep<true>(src + at + x, dst + at + x, stride, count);
    else
      PackedSweep<false>(src + at + x, dst + at + x, stride, count);
  }
}

}  // namespace

const SixTapKernels kSixTapPlanar420Sse2 = {SixTapBandPlanar420Sse2, false, true};
const SixTapKernels kSixTapPacked422Sse2 = {SixTapBandPacked422Sse2, true, false};

}  // namespace strovex
