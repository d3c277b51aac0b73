// Vertical blending, AVX2: the bytes of the SSE2 path, 32 bytes per step.
// Both formulas work byte by byte, so a 32-byte step gives the bytes of two
// 16-byte (or four 8-byte) groups of the SSE2 path; a line that ends in a
// single 16-byte or 8-byte group ends with one step of that size.
//
// Four lines are blended per pass along a row: each column step loads the
// six source lines once for the four outputs, instead of three lines per
// output; that spares the loads that made a line at a time slower than the
// memory traffic alone.
#include "fieldfilters/blending.h"
#include "frame/simd_avx2.h"

namespace strovex {

namespace {

// The step of 8 bytes, beside avx2::Vec32 and avx2::Vec16.
struct Step8 {
  typedef __m128i V;
  static V Load(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
  static void Store(uint8_t* p, V v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
};

// (c + (a + b + 1)/2 + 1)/2 per byte.
struct Rounding {
  static __m256i Of(__m256i a, __m256i c, __m256i b) { return _mm256_avg_epu8(c, _mm256_avg_epu8(a, b)); }
  static __m128i Of(__m128i a, __m128i c, __m128i b) { return _mm_avg_epu8(c, _mm_avg_epu8(a, b)); }
};

// a/4 + c/2 + b/4 per byte, rounded down each, by two rounding averages
// that never round: with A = 4 (a/4) and B = 4 (b/4), (A + B + 1)/2 is the
// even number 2 (a/4 + b/4); with C = 2 (c/2), the average of that and C is
// a/4 + b/4 + c/2, since their sum is even too.
struct Quarters {
  static __m256i Of(__m256i a, __m256i c, __m256i b) {
    const __m256i fc = _mm256_set1_epi8(static_cast<char>(0xFC));
    const __m256i quarters = _mm256_avg_epu8(_mm256_and_si256(a, fc), _mm256_and_si256(b, fc));
    return _mm256_avg_epu8(quarters, _mm256_and_si256(c, _mm256_set1_epi8(static_cast<char>(0xFE))));
  }
  static __m128i Of(__m128i a, __m128i c, __m128i b) {
    const __m128i fc = _mm_set1_epi8(static_cast<char>(0xFC));
    const __m128i quarters = _mm_avg_epu8(_mm_and_si128(a, fc), _mm_and_si128(b, fc));
    return _mm_avg_epu8(quarters, _mm_and_si128(c, _mm_set1_epi8(static_cast<char>(0xFE))));
  }
};

// kRows output lines from `out`, one step wide at `c` (src of the first).
template <typename S, typename Blend, int kRows>
static inline void Column(const uint8_t* c, uint8_t* out, ptrdiff_t stride) {
  typename S::V k[kRows + 2];
  for (int j = 0; j < kRows + 2; ++j) k[j] = S::Load(c + (j - 1) * stride);
  for (int r = 0; r < kRows; ++r) S::Store(out + r * stride, Blend::Of(k[r], k[r + 1], k[r + 2]));
}

// kRows output lines, n bytes each: 32-byte steps, then one of 16 and (with
// kEights) one of 8 bytes where they remain.
template <typename Blend, int kRows, bool kEights>
static inline void Rows(const uint8_t* c, uint8_t* out, ptrdiff_t stride, ptrdiff_t n) {
  ptrdiff_t i = 0;
  for (; i + 32 <= n; i += 32) Column<avx2::Vec32, Blend, kRows>(c + i, out + i, stride);
  if (i + 16 <= n) {
    Column<avx2::Vec16, Blend, kRows>(c + i, out + i, stride);
    i += 16;
  }
  if (kEights && i + 8 <= n) Column<Step8, Blend, kRows>(c + i, out + i, stride);
}

template <typename Blend, bool kEights>
static inline void BlendLines(const uint8_t* src, uint8_t* dst, ptrdiff_t lines, ptrdiff_t stride, ptrdiff_t n) {
  ptrdiff_t y = 1;
  for (; y + 4 < lines; y += 4) Rows<Blend, 4, kEights>(src + y * stride, dst + y * stride, stride, n);
  for (; y + 1 < lines; ++y) Rows<Blend, 1, kEights>(src + y * stride, dst + y * stride, stride, n);
}

void BlendLinesRoundingAvx2(const uint8_t* src, uint8_t* dst, ptrdiff_t lines, ptrdiff_t stride, ptrdiff_t n) {
  BlendLines<Rounding, false>(src, dst, lines, stride, n);
}

void BlendLinesQuartersAvx2(const uint8_t* src, uint8_t* dst, ptrdiff_t lines, ptrdiff_t stride, ptrdiff_t n) {
  BlendLines<Quarters, true>(src, dst, lines, stride, n);
}

}  // namespace

const BlendKernels kBlendAvx2 = {BlendLinesRoundingAvx2, BlendLinesQuartersAvx2};

}  // namespace strovex
