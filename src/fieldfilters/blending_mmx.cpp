#include "fieldfilters/blending.h"
#include "frame/simd_mmx.h"

namespace strovex {

namespace {

// a/4 + c/2 + b/4 per byte. The bits a 16-bit shift moves across a byte
// boundary are masked off; the sum is at most 63 + 127 + 63, so the byte
// additions never carry.
static inline __m64 BlendQuarters(__m64 a, __m64 c, __m64 b) {
  const __m64 low6 = _mm_set1_pi8(0x3F);
  const __m64 low7 = _mm_set1_pi8(0x7F);
  const __m64 qa = _mm_and_si64(_mm_srli_pi16(a, 2), low6);
  const __m64 qb = _mm_and_si64(_mm_srli_pi16(b, 2), low6);
  const __m64 hc = _mm_and_si64(_mm_srli_pi16(c, 1), low7);
  return _mm_add_pi8(_mm_add_pi8(qa, qb), hc);
}

const BlendKernels kMmxKernels = {BlendRowQuartersMmx, BlendRowQuartersMmx, 8};

}  // namespace

void BlendRowQuartersMmx(const uint8_t* a, const uint8_t* c, const uint8_t* b, uint8_t* out, ptrdiff_t n) {
  ptrdiff_t i = 0;
  for (; i + 8 <= n; i += 8) mmx::Store(out + i, BlendQuarters(mmx::Load(a + i), mmx::Load(c + i), mmx::Load(b + i)));
  // Planar420 chroma lines are only a multiple of 4 bytes on this path.
  if (i + 4 <= n) mmx::Store4(out + i, BlendQuarters(mmx::Load4(a + i), mmx::Load4(c + i), mmx::Load4(b + i)));
  _mm_empty();
}

int32_t BlendingPlanar420Mmx(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t pitch, int32_t) {
  return BlendingRun(src, dst, width, height, pitch, Layout::Planar420, &kMmxKernels);
}

int32_t BlendingPacked422Mmx(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t pitch, int32_t) {
  return BlendingRun(src, dst, width, height, pitch, Layout::Packed422, &kMmxKernels);
}

}  // namespace strovex
