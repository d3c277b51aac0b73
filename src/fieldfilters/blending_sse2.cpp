#include "fieldfilters/blending.h"
#include "frame/simd_sse2.h"

namespace strovex {

namespace {

// a/4 + c/2 + b/4 per byte, as on the MMX path (see blending_mmx.cpp).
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

void BlendLinesRoundingSse2(const uint8_t* src, uint8_t* dst, ptrdiff_t lines, ptrdiff_t stride, ptrdiff_t n) {
  for (ptrdiff_t y = 1; y + 1 < lines; ++y) {
    const uint8_t* c = src + y * stride;
    uint8_t* out = dst + y * stride;
    for (ptrdiff_t i = 0; i + 16 <= n; i += 16)
      sse2::Store(out + i, _mm_avg_epu8(sse2::Load(c + i),
                                        _mm_avg_epu8(sse2::Load(c + i - stride), sse2::Load(c + i + stride))));
  }
}

void BlendLinesQuartersSse2(const uint8_t* src, uint8_t* dst, ptrdiff_t lines, ptrdiff_t stride, ptrdiff_t n) {
  // The formula is per byte, so two 8-byte groups at once give the same bytes.
  for (ptrdiff_t y = 1; y + 1 < lines; ++y) {
    const uint8_t* c = src + y * stride;
    uint8_t* out = dst + y * stride;
    ptrdiff_t i = 0;
    for (; i + 16 <= n; i += 16)
      sse2::Store(out + i, BlendQuarters(sse2::Load(c + i - stride), sse2::Load(c + i), sse2::Load(c + i + stride)));
    if (i + 8 <= n) Store8(out + i, BlendQuarters(Load8(c + i - stride), Load8(c + i), Load8(c + i + stride)));
  }
}

}  // namespace

const BlendKernels kBlendSse2 = {BlendLinesRoundingSse2, BlendLinesQuartersSse2};

}  // namespace strovex
