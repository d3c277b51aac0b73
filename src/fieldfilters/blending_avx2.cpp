// Vertical blending, AVX2: the bytes of the SSE2 path, 32 bytes per step.
// Both formulas work byte by byte, so a 32-byte step gives the bytes of two
// 16-byte (or four 8-byte) groups of the SSE2 path; a line that ends in a
// single 16-byte or 8-byte group ends with one step of that size.
#include "fieldfilters/blending.h"
#include "frame/simd_avx2.h"

namespace strovex {

namespace {

// a/4 + c/2 + b/4 per byte (see blending_sse2.cpp): the bits a 16-bit shift
// moves across a byte boundary are masked off, and the sum never carries.
static inline __m256i BlendQuarters(__m256i a, __m256i c, __m256i b) {
  const __m256i low6 = _mm256_set1_epi8(0x3F);
  const __m256i low7 = _mm256_set1_epi8(0x7F);
  const __m256i qa = _mm256_and_si256(_mm256_srli_epi16(a, 2), low6);
  const __m256i qb = _mm256_and_si256(_mm256_srli_epi16(b, 2), low6);
  const __m256i hc = _mm256_and_si256(_mm256_srli_epi16(c, 1), low7);
  return _mm256_add_epi8(_mm256_add_epi8(qa, qb), hc);
}

static inline __m128i BlendQuarters(__m128i a, __m128i c, __m128i b) {
  const __m128i low6 = _mm_set1_epi8(0x3F);
  const __m128i low7 = _mm_set1_epi8(0x7F);
  const __m128i qa = _mm_and_si128(_mm_srli_epi16(a, 2), low6);
  const __m128i qb = _mm_and_si128(_mm_srli_epi16(b, 2), low6);
  const __m128i hc = _mm_and_si128(_mm_srli_epi16(c, 1), low7);
  return _mm_add_epi8(_mm_add_epi8(qa, qb), hc);
}

static inline __m128i Load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
static inline void Store8(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }

const BlendKernels kAvx2Kernels = {BlendLinesRoundingAvx2, BlendLinesQuartersAvx2, 16};

}  // namespace

void BlendLinesRoundingAvx2(const uint8_t* src, uint8_t* dst, ptrdiff_t lines, ptrdiff_t stride, ptrdiff_t n) {
  for (ptrdiff_t y = 1; y + 1 < lines; ++y) {
    const uint8_t* c = src + y * stride;
    uint8_t* out = dst + y * stride;
    ptrdiff_t i = 0;
    for (; i + 32 <= n; i += 32)
      avx2::Store(out + i, _mm256_avg_epu8(avx2::Load(c + i),
                                           _mm256_avg_epu8(avx2::Load(c + i - stride), avx2::Load(c + i + stride))));
    if (i + 16 <= n)
      avx2::Store16(out + i, _mm_avg_epu8(avx2::Load16(c + i),
                                          _mm_avg_epu8(avx2::Load16(c + i - stride), avx2::Load16(c + i + stride))));
  }
}

void BlendLinesQuartersAvx2(const uint8_t* src, uint8_t* dst, ptrdiff_t lines, ptrdiff_t stride, ptrdiff_t n) {
  for (ptrdiff_t y = 1; y + 1 < lines; ++y) {
    const uint8_t* c = src + y * stride;
    uint8_t* out = dst + y * stride;
    ptrdiff_t i = 0;
    for (; i + 32 <= n; i += 32)
      avx2::Store(out + i, BlendQuarters(avx2::Load(c + i - stride), avx2::Load(c + i), avx2::Load(c + i + stride)));
    if (i + 16 <= n) {
      avx2::Store16(out + i,
                    BlendQuarters(avx2::Load16(c + i - stride), avx2::Load16(c + i), avx2::Load16(c + i + stride)));
      i += 16;
    }
    if (i + 8 <= n) Store8(out + i, BlendQuarters(Load8(c + i - stride), Load8(c + i), Load8(c + i + stride)));
  }
}

int32_t BlendingPlanar420Avx2(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t pitch, int32_t) {
  return BlendingRun(src, dst, width, height, pitch, Layout::Planar420, &kAvx2Kernels);
}

int32_t BlendingPacked422Avx2(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t pitch, int32_t) {
  return BlendingRun(src, dst, width, height, pitch, Layout::Packed422, &kAvx2Kernels);
}

}  // namespace strovex
