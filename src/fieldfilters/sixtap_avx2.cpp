// Six-tap field interpolation, AVX2: the bytes of the SSE2 path, two of its
// 16-byte strips per walk. Every lane operation below (widening by unpack,
// narrowing by pack, word arithmetic) stays within a 128-bit lane, so each
// lane computes exactly what the SSE2 path computes for its strip. A line
// of an odd number of 16-byte strips ends with one strip of 16 bytes, walked
// with the same code on the low lane alone (the high lane holds zeros and
// is never stored).
#include "fieldfilters/sixtap.h"
#include "fieldfilters/sixtap_window.h"
#include "frame/simd_avx2.h"

namespace strovex {

namespace {

// Loads and stores of a strip of kBytes (32 or 16) bytes.
template <int kBytes>
static inline __m256i LoadStrip(const uint8_t* p) {
  if (kBytes == 32) return avx2::Load(p);
  return _mm256_zextsi128_si256(avx2::Load16(p));
}
template <int kBytes>
static inline void StoreStrip(uint8_t* p, __m256i v) {
  if (kBytes == 32)
    avx2::Store(p, v);
  else
    avx2::Store16(p, _mm256_castsi256_si128(v));
}

// The agreement test on words (see sixtap_sse2.cpp): the keep mask for
// interpolated words `c` (0..255) and woven words `woven`, T > |c - woven|
// with T = (1280 - 5 m) >> 6 and m = min(c, 255 - c).
static inline __m256i KeepMask(__m256i c, __m256i woven) {
  const __m256i m = _mm256_min_epi16(c, _mm256_xor_si256(c, _mm256_set1_epi16(0x00FF)));
  const __m256i threshold =
      _mm256_srai_epi16(_mm256_sub_epi16(_mm256_set1_epi16(0x0500), _mm256_mullo_epi16(m, _mm256_set1_epi16(5))), 6);
  const __m256i distance = _mm256_or_si256(_mm256_subs_epu16(c, woven), _mm256_subs_epu16(woven, c));
  return _mm256_cmpgt_epi16(threshold, distance);
}

// The agreement test on bytes (see sixtap_sse2.cpp): the woven byte where
// ceil(5 m / 64) < 20 - |c - o|, else c.
static inline __m256i DecideBytes(__m256i c, __m256i woven) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i distance = avx2::AbsDiff<avx2::Vec32>(c, woven);
  const __m256i m = _mm256_xor_si256(c, _mm256_cmpgt_epi8(zero, c));
  const __m256i five_quarters = _mm256_add_epi8(m, _mm256_avg_epu8(_mm256_avg_epu8(m, zero), zero));
  const __m256i drop = _mm256_and_si256(_mm256_srli_epi16(_mm256_add_epi8(five_quarters, _mm256_set1_epi8(15)), 4),
                                        _mm256_set1_epi8(0x0F));
  const __m256i keep = _mm256_cmpgt_epi8(_mm256_subs_epu8(_mm256_set1_epi8(20), distance), drop);
  return _mm256_blendv_epi8(c, woven, keep);
}

// A widened strip: the low and high eight bytes of each lane as words.
struct Words {
  __m256i low, high;
};
static inline Words Widen(__m256i v) {
  const __m256i zero = _mm256_setzero_si256();
  return Words{_mm256_unpacklo_epi8(v, zero), _mm256_unpackhi_epi8(v, zero)};
}

// 36 (k2 + k3) - 5 (k1 + k4) + (k0 + k5), exact in 16-bit words.
static inline __m256i FilterSum(__m256i k0, __m256i k1, __m256i k2, __m256i k3, __m256i k4, __m256i k5) {
  const __m256i near = _mm256_mullo_epi16(_mm256_add_epi16(k2, k3), _mm256_set1_epi16(36));
  const __m256i mid = _mm256_mullo_epi16(_mm256_add_epi16(k1, k4), _mm256_set1_epi16(5));
  return _mm256_add_epi16(_mm256_sub_epi16(near, mid), _mm256_add_epi16(k0, k5));
}

// One Planar420 strip of kBytes walked down `count` band lines from `p`
// (src) and `out` (dst) with the window of six kept lines; with kCopyKept
// the kept lines read are copied to dst (see sixtap_sse2.cpp).
template <int kBytes, bool kCopyKept>
static inline void Sweep(const uint8_t* p, uint8_t* out, ptrdiff_t s, ptrdiff_t count) {
  auto kept = [&](ptrdiff_t d) {
    const __m256i v = LoadStrip<kBytes>(p + d * s);
    if (kCopyKept) StoreStrip<kBytes>(out + d * s, v);
    return Widen(v);
  };
  Words k0 = kept(-5), k1 = kept(-3), k2 = kept(-1), k3 = kept(1), k4 = kept(3);
  for (ptrdiff_t k = 0; k < count; ++k) {
    const Words k5 = kept(5);
    const __m256i c =
        _mm256_packus_epi16(_mm256_srai_epi16(FilterSum(k0.low, k1.low, k2.low, k3.low, k4.low, k5.low), 6),
                            _mm256_srai_epi16(FilterSum(k0.high, k1.high, k2.high, k3.high, k4.high, k5.high), 6));
    StoreStrip<kBytes>(out, DecideBytes(c, LoadStrip<kBytes>(p)));
    Turn(k0, k1, k2, k3, k4, k5);
    p += 2 * s;
    out += 2 * s;
  }
}

template <bool kCopyKept>
static inline void PlanarStrips(const uint8_t* p, uint8_t* out, ptrdiff_t s, ptrdiff_t line_bytes, ptrdiff_t count) {
  ptrdiff_t x = 0;
  for (; x + 32 <= line_bytes; x += 32) Sweep<32, kCopyKept>(p + x, out + x, s, count);
  if (x + 16 <= line_bytes) Sweep<16, kCopyKept>(p + x, out + x, s, count);
}

// (a + b) / 2 rounded down in every byte.
static inline __m256i FloorAverageBytes(__m256i a, __m256i b) {
  return _mm256_sub_epi8(_mm256_avg_epu8(a, b), _mm256_and_si256(_mm256_xor_si256(a, b), _mm256_set1_epi8(1)));
}

// One Packed422 strip of kBytes (one pixel per word) walked down `count`
// band lines (see sixtap_sse2.cpp); with kCopyKept the kept line below each
// band line is copied.
template <int kBytes, bool kCopyKept>
static inline void PackedSweep(const uint8_t* p, uint8_t* out, ptrdiff_t s, ptrdiff_t count) {
  const __m256i luma = _mm256_set1_epi16(0x00FF);
  auto kept = [&](ptrdiff_t d) { return _mm256_and_si256(LoadStrip<kBytes>(p + d * s), luma); };
  __m256i k0 = kept(-5), k1 = kept(-3), k2 = kept(-1), k3 = kept(1), k4 = kept(3);
  for (ptrdiff_t k = 0; k < count; ++k) {
    const __m256i k5 = kept(5);
    const __m256i above = LoadStrip<kBytes>(p - s), below = LoadStrip<kBytes>(p + s), own = LoadStrip<kBytes>(p);
    if (kCopyKept) StoreStrip<kBytes>(out + s, below);
    const __m256i c = _mm256_min_epi16(
        _mm256_max_epi16(_mm256_srai_epi16(FilterSum(k0, k1, k2, k3, k4, k5), 6), _mm256_setzero_si256()), luma);
    const __m256i keep = KeepMask(c, _mm256_and_si256(own, luma));
    const __m256i rebuilt = _mm256_or_si256(c, _mm256_andnot_si256(luma, FloorAverageBytes(above, below)));
    StoreStrip<kBytes>(out, _mm256_blendv_epi8(rebuilt, own, keep));
    Turn(k0, k1, k2, k3, k4, k5);
    p += 2 * s;
    out += 2 * s;
  }
}

// The strips of a Packed422 band from byte `from` to `to`.
template <bool kCopyKept>
static inline void PackedStrips(const uint8_t* p, uint8_t* out, ptrdiff_t s, ptrdiff_t from, ptrdiff_t to,
                                ptrdiff_t count) {
  ptrdiff_t x = from;
  for (; x + 32 <= to; x += 32) PackedSweep<32, kCopyKept>(p + x, out + x, s, count);
  if (x + 16 <= to) PackedSweep<16, kCopyKept>(p + x, out + x, s, count);
}

void SixTapBandPlanar420Avx2(const uint8_t* src, uint8_t* dst, ptrdiff_t stride, ptrdiff_t line_bytes, ptrdiff_t first,
                             ptrdiff_t count) {
  const ptrdiff_t at = first * stride;
  if (src == dst)
    PlanarStrips<false>(src + at, dst + at, stride, line_bytes, count);
  else
    PlanarStrips<true>(src + at, dst + at, stride, line_bytes, count);
}

void SixTapBandPacked422Avx2(const uint8_t* src, uint8_t* dst, ptrdiff_t stride, ptrdiff_t line_bytes, ptrdiff_t first,
                             ptrdiff_t count) {
  // The whole line of each band line, slack bytes included; the kept line
  // below it over its picture bytes (a multiple of 16, like the stride).
  const ptrdiff_t at = first * stride;
  const ptrdiff_t picture = src == dst ? 0 : line_bytes < stride ? line_bytes : stride;
  PackedStrips<true>(src + at, dst + at, stride, 0, picture, count);
  PackedStrips<false>(src + at, dst + at, stride, picture, stride, count);
}

}  // namespace

const SixTapKernels kSixTapPlanar420Avx2 = {SixTapBandPlanar420Avx2, false, true};
const SixTapKernels kSixTapPacked422Avx2 = {SixTapBandPacked422Avx2, true, false};

}  // namespace strovex
