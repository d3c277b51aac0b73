// Six-tap field interpolation, MMX: unsigned 16-bit lanes, 8 samples
// (Planar420, as low and high halves) or 4 pixels (Packed422) per step.
#include <string.h>

#include "fieldfilters/fieldfilters.h"
#include "fieldfilters/sixtap.h"
#include "fieldfilters/sixtap_window.h"
#include "frame/simd_mmx.h"

namespace strovex {

namespace {

static inline __m64 Select(__m64 mask, __m64 if_set, __m64 otherwise) {
  return _mm_or_si64(_mm_and_si64(mask, if_set), _mm_andnot_si64(mask, otherwise));
}

// The agreement test on words: the keep mask for interpolated words `c`
// (0..255) and woven words `woven`, T > |c - woven| with
// T = (1280 - 5 m) >> 6 and m = min(c, 255 - c), c mirrored about the middle
// above 127.
static inline __m64 KeepMask(__m64 c, __m64 woven) {
  const __m64 upper = _mm_cmpgt_pi16(c, _mm_set1_pi16(0x007F));
  const __m64 m = _mm_xor_si64(c, _mm_and_si64(upper, _mm_set1_pi16(0x00FF)));
  const __m64 threshold = _mm_srai_pi16(_mm_sub_pi16(_mm_set1_pi16(0x0500), _mm_mullo_pi16(m, _mm_set1_pi16(5))), 6);
  const __m64 distance = _mm_or_si64(_mm_subs_pu16(c, woven), _mm_subs_pu16(woven, c));
  return _mm_cmpgt_pi16(threshold, distance);
}

// The agreement test on 8 bytes at once, for interpolated bytes `c` and
// woven bytes `woven`: the output bytes, the woven byte where T > |c - o|,
// else c. T = (1280 - 5 m) >> 6 equals 20 - ceil(5 m / 64), so the woven byte
// stays where ceil(5 m / 64) < 20 - |c - o|; ceil(5 m / 64) is formed as
// ceil(ceil(5 m / 4) / 16) with ceil(5 m / 4) = m + ceil(m / 4) <= 159, all
// within bytes (the 16-bit shifts are masked back to their bytes).
static inline __m64 DecideBytes(__m64 c, __m64 woven) {
  const __m64 zero = _mm_setzero_si64();
  const __m64 distance = _mm_or_si64(_mm_subs_pu8(c, woven), _mm_subs_pu8(woven, c));
  // m = min(c, 255 - c): c with its bits flipped where its top bit is set.
  const __m64 m = _mm_xor_si64(c, _mm_cmpgt_pi8(zero, c));
  const __m64 quarter = _mm_and_si64(_mm_srli_pi16(_mm_add_pi8(m, _mm_set1_pi8(3)), 2), _mm_set1_pi8(0x3F));
  const __m64 five_quarters = _mm_add_pi8(m, quarter);
  const __m64 drop =
      _mm_and_si64(_mm_srli_pi16(_mm_add_pi8(five_quarters, _mm_set1_pi8(15)), 4), _mm_set1_pi8(0x0F));
  const __m64 keep = _mm_cmpgt_pi8(_mm_subs_pu8(_mm_set1_pi8(20), distance), drop);
  return Select(keep, woven, c);
}

// A widened group: its low and high four bytes as words. Each sample's lane
// arithmetic does not depend on the lane it occupies, and the final pack
// puts the bytes back in place.
struct Words {
  __m64 low, high;
};

// The kept line `at` bytes from `p`, widened; with kCopyKept also copied to
// the same place in dst from the same load.
template <bool kCopyKept>
static inline Words Kept(const uint8_t* p, uint8_t* out, ptrdiff_t at) {
  const __m64 zero = _mm_setzero_si64();
  const __m64 v = mmx::Load(p + at);
  if (kCopyKept) mmx::Store(out + at, v);
  return Words{_mm_unpacklo_pi8(v, zero), _mm_unpackhi_pi8(v, zero)};
}

// The filter sum 36 (k2 + k3) - 5 (k1 + k4) + (k0 + k5) of the kept lines
// k0 .. k5 around a band line (5, 3, 1 above, 1, 3, 5 below). It lies well
// inside the 16-bit range, so wrapping arithmetic gives it exactly.
static inline __m64 FilterSum(__m64 k0, __m64 k1, __m64 k2, __m64 k3, __m64 k4, __m64 k5) {
  const __m64 near = _mm_mullo_pi16(_mm_add_pi16(k2, k3), _mm_set1_pi16(36));
  const __m64 mid = _mm_mullo_pi16(_mm_add_pi16(k1, k4), _mm_set1_pi16(5));
  return _mm_add_pi16(_mm_sub_pi16(near, mid), _mm_add_pi16(k0, k5));
}

// One strip, 8 bytes wide, walked down the `count` band lines from `p`
// (src) and `out` (dst) with a window of the six kept lines around the
// current band line: each step loads one new kept line and the woven line.
// With kCopyKept the kept lines read are also copied to dst, which spares
// the picture copy a second pass over them.
template <bool kCopyKept>
static inline void Sweep(const uint8_t* p, uint8_t* out, ptrdiff_t s, ptrdiff_t count) {
  Words k0 = Kept<kCopyKept>(p, out, -5 * s), k1 = Kept<kCopyKept>(p, out, -3 * s),
        k2 = Kept<kCopyKept>(p, out, -s), k3 = Kept<kCopyKept>(p, out, s), k4 = Kept<kCopyKept>(p, out, 3 * s);
  auto step = [&](const Words& w0, const Words& w1, const Words& w2, const Words& w3, const Words& w4,
                  const Words& w5) {
    // c, clamped to 0..255 by the pack with unsigned saturation.
    const __m64 c = _mm_packs_pu16(_mm_srai_pi16(FilterSum(w0.low, w1.low, w2.low, w3.low, w4.low, w5.low), 6),
                                   _mm_srai_pi16(FilterSum(w0.high, w1.high, w2.high, w3.high, w4.high, w5.high), 6));
    mmx::Store(out, DecideBytes(c, mmx::Load(p)));
    p += 2 * s;
    out += 2 * s;
  };
  // Two band lines per turn of the window, which spares register moves.
  ptrdiff_t k = 0;
  for (; k + 2 <= count; k += 2) {
    const Words k5 = Kept<kCopyKept>(p, out, 5 * s);
    step(k0, k1, k2, k3, k4, k5);
    const Words k6 = Kept<kCopyKept>(p, out, 5 * s);
    step(k1, k2, k3, k4, k5, k6);
    Turn(k0, k1, k2, k3, k4, k5);
    Turn(k0, k1, k2, k3, k4, k6);
  }
  if (k < count) step(k0, k1, k2, k3, k4, Kept<kCopyKept>(p, out, 5 * s));
}

// One Packed422 strip, 8 bytes (4 pixels) wide, walked down the `count`
// band lines from `p` (src) and `out` (dst) with a window of the luma words
// of the six kept lines around the current band line. Each word is one
// pixel: luma in its low byte, chroma in its high byte. The keep decision of
// the luma governs the whole pixel: the woven pixel stays, or the pixel
// becomes c with the rounded-down average chroma of the lines above and
// below. With kCopyKept the kept line below each band line is copied.
template <bool kCopyKept>
static inline void PackedSweep(const uint8_t* p, uint8_t* out, ptrdiff_t s, ptrdiff_t count) {
  const __m64 luma = _mm_set1_pi16(0x00FF);
  auto kept = [&](ptrdiff_t d) { return _mm_and_si64(mmx::Load(p + d * s), luma); };
  __m64 k0 = kept(-5), k1 = kept(-3), k2 = kept(-1), k3 = kept(1), k4 = kept(3);
  // The chroma of the kept line above, as words; the line below one band
  // line is the line above the next.
  __m64 chroma_above = _mm_srli_pi16(mmx::Load(p - s), 8);
  auto step = [&](__m64 w0, __m64 w1, __m64 w2, __m64 w3, __m64 w4, __m64 w5) {
    const __m64 below = mmx::Load(p + s), own = mmx::Load(p);
    if (kCopyKept) mmx::Store(out + s, below);
    // c, clamped to 0..255: a signed saturating add takes everything above
    // 255 to 0x7FFF, and the unsigned saturating subtract of the same bias
    // then gives 255 there and 0 below 0.
    const __m64 bias = _mm_set1_pi16(0x7F00);
    const __m64 c = _mm_subs_pu16(_mm_adds_pi16(_mm_srai_pi16(FilterSum(w0, w1, w2, w3, w4, w5), 6), bias), bias);
    const __m64 keep = KeepMask(c, _mm_and_si64(own, luma));
    // (chroma above + chroma below) / 2, rounded down, back in the high byte.
    const __m64 chroma_below = _mm_srli_pi16(below, 8);
    const __m64 rebuilt =
        _mm_or_si64(c, _mm_slli_pi16(_mm_srli_pi16(_mm_add_pi16(chroma_above, chroma_below), 1), 8));
    mmx::Store(out, Select(keep, own, rebuilt));
    chroma_above = chroma_below;
    p += 2 * s;
    out += 2 * s;
  };
  for (ptrdiff_t k = 0; k < count; ++k) {
    const __m64 k5 = kept(5);
    step(k0, k1, k2, k3, k4, k5);
    Turn(k0, k1, k2, k3, k4, k5);
  }
}

}  // namespace

void SixTapBandPlanar420Mmx(const uint8_t* src, uint8_t* dst, ptrdiff_t stride, ptrdiff_t, ptrdiff_t first,
                            ptrdiff_t count) {
  // The whole pitch, slack bytes included. Every band line of a strip is
  // computed from its own six kept lines, so the order of strips and lines
  // does not change a byte; walking each strip down the whole band reads
  // every kept line once.
  const ptrdiff_t at = first * stride;
  for (ptrdiff_t x = 0; x + 8 <= stride; x += 8) {
    if (src == dst)
      Sweep<false>(src + at + x, dst + at + x, stride, count);
    else
      Sweep<true>(src + at + x, dst + at + x, stride, count);
  }
  _mm_empty();
}

void SixTapBandPacked422Mmx(const uint8_t* src, uint8_t* dst, ptrdiff_t stride, ptrdiff_t line_bytes,
                            ptrdiff_t first, ptrdiff_t count) {
  // The whole line of each band line, slack bytes included; the kept line
  // below it over its picture bytes.
  const ptrdiff_t at = first * stride;
  for (ptrdiff_t x = 0; x + 8 <= stride; x += 8) {
    if (src != dst && x < line_bytes)
      PackedSweep<true>(src + at + x, dst + at + x, stride, count);
    else
      PackedSweep<false>(src + at + x, dst + at + x, stride, count);
  }
  _mm_empty();
}

int32_t SimplePlanar420Mmx(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t pitch,
                           int32_t top_field) {
  return SixTapVectorRun(src, dst, width, height, pitch, top_field, Layout::Planar420, SixTapBandPlanar420Mmx, 8,
                         true, true);
}

int32_t SimplePacked422Mmx(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t pitch,
                           int32_t top_field) {
  return SixTapVectorRun(src, dst, width, height, pitch, top_field, Layout::Packed422, SixTapBandPacked422Mmx, 8,
                         true, false);
}

}  // namespace strovex
