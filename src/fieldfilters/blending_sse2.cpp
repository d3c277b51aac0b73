// Vertical blending, SSE2: the lines of blending_lines.h, 16 bytes per
// step, a Planar420 chroma line of an odd number of 8-byte groups ending
// with one 8-byte step.
#include "fieldfilters/blending.h"
#include "fieldfilters/blending_lines.h"
#include "frame/simd_sse2.h"

namespace strovex {

namespace {

void BlendLinesRoundingSse2(const uint8_t* src, uint8_t* dst, ptrdiff_t lines, ptrdiff_t stride, ptrdiff_t n) {
  BlendLines<sse2::Vec16, BlendRounding>(src, dst, lines, stride, n);
}

void BlendLinesQuartersSse2(const uint8_t* src, uint8_t* dst, ptrdiff_t lines, ptrdiff_t stride, ptrdiff_t n) {
  BlendLines<sse2::Vec16, BlendQuarters>(src, dst, lines, stride, n);
}

}  // namespace

const BlendKernels kBlendSse2 = {BlendLinesRoundingSse2, BlendLinesQuartersSse2};

}  // namespace strovex
