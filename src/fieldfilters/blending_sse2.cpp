#include "fieldfilters/blending.h"
#include "frame/simd_sse2.h"

namespace strovex {

namespace {

// a/4 + c/2 + b/4 per byte, as on the MMX path (see blending_mmx.cpp).
static inline __m128i BlendQuarters(__m128i a, __m128i c, __m128i b) {
  return _mm_add_epi8(_mm_add_epi8(sse2::Quarter(a), sse2::Quarter(b)), sse2::Half(c));
}

void BlendLinesRoundingSse2(const uint8_t* src, uint8_t* dst, ptrdiff_t lines, ptrdiff_t stride, ptrdiff_t n) {
  for (ptrdiff_t y = 1; y + 1 < lines; ++y) {
    const uint8_t* c = src + y * stride;
    uint8_t* out = dst + y * stride;
    for (ptrdiff_t i = 0; i + 16 <= n; i += 16)
      sse2::Store(out + i, sse2::AverageCeil(sse2::Load(c + i), sse2::AverageCeil(sse2::Load(c + i - stride),
                                                                                  sse2::Load(c + i + stride))));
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
    if (i + 8 <= n)
      sse2::Store8(out + i,
                   BlendQuarters(sse2::Load8(c + i - stride), sse2::Load8(c + i), sse2::Load8(c + i + stride)));
  }
}

}  // namespace

const BlendKernels kBlendSse2 = {BlendLinesRoundingSse2, BlendLinesQuartersSse2};

}  // namespace strovex
