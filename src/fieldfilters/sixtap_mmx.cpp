// Six-tap field interpolation, MMX: unsigned 16-bit lanes. Strips of 8-byte
// groups are walked down the band in two kinds of pass: a filter pass per
// four samples (a Planar420 half group, a Packed422 group's luma) that keeps
// the filtered words, then a rebuild pass per line over the strip's groups
// (agreement test, chroma, copy of the kept line).
#include <string.h>

#include "fieldfilters/sixtap.h"
#include "frame/simd_mmx.h"

namespace strovex {

namespace {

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
  const __m64 distance = mmx::AbsDiff(c, woven);
  // m = min(c, 255 - c): c with its bits flipped where its top bit is set.
  const __m64 m = _mm_xor_si64(c, _mm_cmpgt_pi8(zero, c));
  const __m64 quarter = mmx::Quarter(_mm_add_pi8(m, _mm_set1_pi8(3)));
  const __m64 five_quarters = _mm_add_pi8(m, quarter);
  const __m64 drop = _mm_and_si64(_mm_srli_pi16(_mm_add_pi8(five_quarters, _mm_set1_pi8(15)), 4), _mm_set1_pi8(0x0F));
  const __m64 keep = _mm_cmpgt_pi8(_mm_subs_pu8(_mm_set1_pi8(20), distance), drop);
  // The woven byte where keep is all ones, else c (keep is 0x00 or 0xFF).
  return mmx::Select(keep, woven, c);
}

// Four bytes of a kept line, widened to words.
static inline __m64 KeptHalf(const uint8_t* p) { return _mm_unpacklo_pi8(mmx::Load4(p), _mm_setzero_si64()); }

// The luma of four Packed422 pixels of a kept line, as words.
static inline __m64 KeptLuma(const uint8_t* p) { return _mm_and_si64(mmx::Load(p), _mm_set1_pi16(0x00FF)); }

// Filters four samples of a strip (read by kLoad as words) down `count`
// band lines, `down` bytes apart, from the kept line at `kept` (5 lines
// above the first band line), storing each band line's filter sum
// 36 (k2 + k3) - 5 (k1 + k4) + (k0 + k5) of its kept lines k0 .. k5 (5, 3, 1
// above, 1, 3, 5 below), shifted right by 6 (rounding down), at `words`,
// kStride words apart. The walk keeps, for the next five band lines, the
// part of their sums that the kept lines read so far give: each new kept
// line completes the first of them and adds its weighted words to the other
// four. The partial sums wrap in 16 bits like the whole sum, which lies
// well inside the 16-bit range, so each completed sum is exact.
template <__m64 (*kLoad)(const uint8_t*), ptrdiff_t kStride>
static inline void Filter(const uint8_t* kept, ptrdiff_t down, ptrdiff_t count, __m64* words) {
  // The first five kept lines z1 .. z5 start the sums of band lines 0 .. 4
  // (a4, a5, a0, a1, a2); a3 is free for the next kept line.
  const __m64 z1 = kLoad(kept), z2 = kLoad(kept + down), z3 = kLoad(kept + 2 * down), z4 = kLoad(kept + 3 * down),
              z5 = kLoad(kept + 4 * down);
  kept += 5 * down;
  auto times5 = [](__m64 v) { return _mm_mullo_pi16(v, _mm_set1_pi16(5)); };
  auto times36 = [](__m64 v) { return _mm_mullo_pi16(v, _mm_set1_pi16(36)); };
  __m64 a4 = _mm_add_pi16(_mm_sub_pi16(z1, times5(_mm_add_pi16(z2, z5))), times36(_mm_add_pi16(z3, z4)));
  __m64 a5 = _mm_add_pi16(_mm_sub_pi16(z2, times5(z3)), times36(_mm_add_pi16(z4, z5)));
  __m64 a0 = _mm_add_pi16(_mm_sub_pi16(z3, times5(z4)), times36(z5));
  __m64 a1 = _mm_sub_pi16(z4, times5(z5));
  __m64 a2 = z5, a3;
  // Feeds the next kept line into `y`: b0 .. b4 are the sums of band lines
  // k .. k + 4 (k the band line the kept line completes), and b1 .. b4, y
  // then those of band lines k + 1 .. k + 5; b0 is free again.
  auto feed = [&](__m64& b0, __m64& b1, __m64& b2, __m64& b3, __m64& b4, __m64& y) {
    y = kLoad(kept);
    const __m64 y5 = times5(y), y36 = times36(y);
    *words = _mm_srai_pi16(_mm_add_pi16(b0, y), 6);
    words += kStride;
    b1 = _mm_sub_pi16(b1, y5);
    b2 = _mm_add_pi16(b2, y36);
    b3 = _mm_add_pi16(b3, y36);
    b4 = _mm_sub_pi16(b4, y5);
    kept += down;
  };
  // Six band lines per turn: the sums are then in the same variables again,
  // each new kept line taking the place of the sum just completed.
  ptrdiff_t k = 0;
  for (; k + 6 <= count; k += 6) {
    feed(a4, a5, a0, a1, a2, a3);
    feed(a5, a0, a1, a2, a3, a4);
    feed(a0, a1, a2, a3, a4, a5);
    feed(a1, a2, a3, a4, a5, a0);
    feed(a2, a3, a4, a5, a0, a1);
    feed(a3, a4, a5, a0, a1, a2);
  }
  for (; k < count; ++k) {
    feed(a4, a5, a0, a1, a2, a3);
    const __m64 first = a4;
    a4 = a5, a5 = a0, a0 = a1, a1 = a2, a2 = a3, a3 = first;
  }
}

// Band lines per strip walk: the filtered words of that many lines wait on
// the stack for the agreement test.
constexpr ptrdiff_t kWalkLines = 32;

// One strip of kGroups groups of 8 bytes, walked down the `count` band
// lines from `p` (src) and `out` (dst), a few dozen lines at a time: each
// half group (four bytes) is filtered in a pass of its own, keeping its
// filtered words; a last pass rebuilds the band lines from them. Each
// filter pass keeps only a few partial sums and the last pass its
// constants, so every pass has registers enough; the groups of a strip
// share the loop and setup costs of the last pass. With kCopyKept the kept
// lines read are also copied to dst, which spares the picture copy a second
// pass over them.
template <bool kCopyKept, ptrdiff_t kGroups>
static inline void Sweep(const uint8_t* p, uint8_t* out, ptrdiff_t s, ptrdiff_t count) {
  const ptrdiff_t down = 2 * s;
  if (kCopyKept)
    for (ptrdiff_t at = -5 * s; at <= 3 * s; at += down)
      for (ptrdiff_t g = 0; g < kGroups; ++g) mmx::Store(out + at + 8 * g, mmx::Load(p + at + 8 * g));
  // The halves' words of each band line, side by side.
  __m64 words[2 * kGroups * kWalkLines];
  for (ptrdiff_t done = 0; done < count; done += kWalkLines) {
    const ptrdiff_t n = count - done < kWalkLines ? count - done : kWalkLines;
    const uint8_t* const line = p + done * down;
    uint8_t* const line_out = out + done * down;
    for (ptrdiff_t h = 0; h < 2 * kGroups; ++h) Filter<KeptHalf, 2 * kGroups>(line - 5 * s + 4 * h, down, n, words + h);
    const uint8_t* const below = line + 5 * s;
    uint8_t* const below_out = line_out + 5 * s;
    for (ptrdiff_t k = 0; k < n; ++k) {
      const ptrdiff_t at = k * down;
      for (ptrdiff_t g = 0; g < kGroups; ++g) {
        if (kCopyKept) mmx::Store(below_out + at + 8 * g, mmx::Load(below + at + 8 * g));
        // c, clamped to 0..255 by the pack with unsigned saturation.
        const __m64* const w = words + 2 * kGroups * k + 2 * g;
        mmx::Store(line_out + at + 8 * g, DecideBytes(_mm_packs_pu16(w[0], w[1]), mmx::Load(line + at + 8 * g)));
      }
    }
  }
}

// One Packed422 strip of kGroups groups of 8 bytes (4 pixels), walked down
// the `count` band lines from `p` (src) and `out` (dst), a few dozen lines
// at a time: the luma of each group is filtered first, then each band line
// is rebuilt. Each word is
// one pixel: luma in its low byte, chroma in its high byte. The keep
// decision of the luma governs the whole pixel: the woven pixel stays, or
// the pixel becomes c with the rounded-down average chroma of the lines
// above and below. With kCopyKept the kept line below each band line is
// copied.
template <bool kCopyKept, ptrdiff_t kGroups>
static inline void PackedSweep(const uint8_t* p, uint8_t* out, ptrdiff_t s, ptrdiff_t count) {
  const ptrdiff_t down = 2 * s;
  __m64 words[kGroups * kWalkLines];
  // The chroma of the kept line above, as words; the line below one band
  // line is the line above the next.
  __m64 chroma_above[kGroups];
  for (ptrdiff_t g = 0; g < kGroups; ++g) chroma_above[g] = _mm_srli_pi16(mmx::Load(p - s + 8 * g), 8);
  for (ptrdiff_t done = 0; done < count; done += kWalkLines) {
    const ptrdiff_t n = count - done < kWalkLines ? count - done : kWalkLines;
    const uint8_t* const line = p + done * down;
    uint8_t* const line_out = out + done * down;
    for (ptrdiff_t g = 0; g < kGroups; ++g) Filter<KeptLuma, kGroups>(line - 5 * s + 8 * g, down, n, words + g);
    const uint8_t* const below = line + s;
    uint8_t* const below_out = line_out + s;
    // Rebuilds the group `at` bytes on from its filtered words and the
    // chroma above it; returns the chroma below it.
    auto rebuild = [&](ptrdiff_t at, __m64 words_at, __m64 chroma_above_at) {
      const __m64 kept = mmx::Load(below + at), own = mmx::Load(line + at);
      if (kCopyKept) mmx::Store(below_out + at, kept);
      // c, clamped to 0..255: a signed saturating add takes everything above
      // 255 to 0x7FFF, and the unsigned saturating subtract of the same bias
      // then gives 255 there and 0 below 0.
      const __m64 bias = _mm_set1_pi16(0x7F00);
      const __m64 c = _mm_subs_pu16(_mm_adds_pi16(words_at, bias), bias);
      const __m64 keep = KeepMask(c, _mm_and_si64(own, _mm_set1_pi16(0x00FF)));
      // (chroma above + chroma below) / 2, rounded down, back in the high byte.
      const __m64 chroma_below = _mm_srli_pi16(kept, 8);
      const __m64 rebuilt =
          _mm_or_si64(c, _mm_slli_pi16(_mm_srli_pi16(_mm_add_pi16(chroma_above_at, chroma_below), 1), 8));
      // The woven pixel where keep is all ones, else the rebuilt one.
      mmx::Store(line_out + at, mmx::Select(keep, own, rebuilt));
      return chroma_below;
    };
    // Two band lines per turn, so that the chroma carried from one to the
    // next stays where it is.
    ptrdiff_t k = 0;
    for (; k + 2 <= n; k += 2)
      for (ptrdiff_t g = 0; g < kGroups; ++g) {
        const __m64 chroma_middle = rebuild(k * down + 8 * g, words[kGroups * k + g], chroma_above[g]);
        chroma_above[g] = rebuild((k + 1) * down + 8 * g, words[kGroups * (k + 1) + g], chroma_middle);
      }
    if (k < n)
      for (ptrdiff_t g = 0; g < kGroups; ++g)
        chroma_above[g] = rebuild(k * down + 8 * g, words[kGroups * k + g], chroma_above[g]);
  }
}

void SixTapBandPlanar420Mmx(const uint8_t* src, uint8_t* dst, ptrdiff_t stride, ptrdiff_t, ptrdiff_t first,
                            ptrdiff_t count) {
  // The whole pitch, slack bytes included, in strips of four groups, then
  // of two and one where the pitch leaves fewer. Every band line of a strip is
  // computed from its own six kept lines, so the order of strips and lines
  // does not change a byte; walking each strip down the whole band reads
  // every kept line once.
  const ptrdiff_t at = first * stride;
  ptrdiff_t x = 0;
  for (; x + 32 <= stride; x += 32) {
    if (src == dst)
      Sweep<false, 4>(src + at + x, dst + at + x, stride, count);
    else
      Sweep<true, 4>(src + at + x, dst + at + x, stride, count);
  }
  for (; x + 16 <= stride; x += 16) {
    if (src == dst)
      Sweep<false, 2>(src + at + x, dst + at + x, stride, count);
    else
      Sweep<true, 2>(src + at + x, dst + at + x, stride, count);
  }
  if (x + 8 <= stride) {
    if (src == dst)
      Sweep<false, 1>(src + at + x, dst + at + x, stride, count);
    else
      Sweep<true, 1>(src + at + x, dst + at + x, stride, count);
  }
  _mm_empty();
}

void SixTapBandPacked422Mmx(const uint8_t* src, uint8_t* dst, ptrdiff_t stride, ptrdiff_t line_bytes, ptrdiff_t first,
                            ptrdiff_t count) {
  // The whole line of each band line, slack bytes included; the kept line
  // below it over its picture bytes. Strips of two groups, the last one
  // alone where the picture bytes end between them.
  const ptrdiff_t at = first * stride;
  ptrdiff_t x = 0;
  for (; x + 16 <= stride; x += 16) {
    if (src != dst && x + 16 <= line_bytes) {
      PackedSweep<true, 2>(src + at + x, dst + at + x, stride, count);
    } else if (src != dst && x < line_bytes) {
      PackedSweep<true, 1>(src + at + x, dst + at + x, stride, count);
      PackedSweep<false, 1>(src + at + x + 8, dst + at + x + 8, stride, count);
    } else {
      PackedSweep<false, 2>(src + at + x, dst + at + x, stride, count);
    }
  }
  for (; x + 8 <= stride; x += 8) {
    if (src != dst && x < line_bytes)
      PackedSweep<true, 1>(src + at + x, dst + at + x, stride, count);
    else
      PackedSweep<false, 1>(src + at + x, dst + at + x, stride, count);
  }
  _mm_empty();
}

}  // namespace

const SixTapKernels kSixTapPlanar420Mmx = {SixTapBandPlanar420Mmx, true, true};
const SixTapKernels kSixTapPacked422Mmx = {SixTapBandPacked422Mmx, true, false};

}  // namespace strovex
