#include "chroma/chroma.h"
#include "frame/simd_mmx.h"

namespace strovex {

void ChromaAverageRowMmx(const uint8_t* above, const uint8_t* below, uint8_t* out, ptrdiff_t n) {
  ptrdiff_t i = 0;
  for (; i + 8 <= n; i += 8) mmx::Store(out + i, mmx::AverageHalves(mmx::Load(above + i), mmx::Load(below + i)));
  // A chroma pitch is a multiple of 4 on this path: the last block may be 4.
  if (i + 4 <= n) mmx::Store4(out + i, mmx::AverageHalves(mmx::Load4(above + i), mmx::Load4(below + i)));
  _mm_empty();
}

void ChromaMixLinesMmx(const uint8_t* ref_a, const uint8_t* ref_b, uint8_t* out, ptrdiff_t stride, ptrdiff_t n) {
  const __m64 chroma = _mm_set1_pi16(static_cast<int16_t>(0xFF00));  // odd bytes
  const __m64 low6 = _mm_set1_pi8(0x3F);
  const __m64 low7 = _mm_set1_pi8(0x7F);
  uint8_t* l1 = out;
  uint8_t* l2 = out + stride;
  uint8_t* l3 = out + 2 * stride;
  for (ptrdiff_t i = 0; i + 8 <= n; i += 8) {
    const __m64 a = mmx::Load(ref_a + i), b = mmx::Load(ref_b + i);
    const __m64 a1 = _mm_and_si64(_mm_srli_pi16(a, 1), low7);
    const __m64 a2 = _mm_and_si64(_mm_srli_pi16(a, 2), low6);
    const __m64 b2 = _mm_and_si64(_mm_srli_pi16(b, 2), low6);
    // Subtracting a2 before adding b2 keeps every step inside 0..253.
    const __m64 v1 = _mm_adds_pu8(_mm_adds_pu8(a1, a2), b2);
    const __m64 v2 = _mm_adds_pu8(_mm_subs_pu8(v1, a2), b2);
    const __m64 v3 = _mm_adds_pu8(_mm_subs_pu8(v2, a2), b2);
    mmx::Store(l1 + i, _mm_or_si64(_mm_andnot_si64(chroma, mmx::Load(l1 + i)), _mm_and_si64(chroma, v1)));
    mmx::Store(l2 + i, _mm_or_si64(_mm_andnot_si64(chroma, mmx::Load(l2 + i)), _mm_and_si64(chroma, v2)));
    mmx::Store(l3 + i, _mm_or_si64(_mm_andnot_si64(chroma, mmx::Load(l3 + i)), _mm_and_si64(chroma, v3)));
  }
  _mm_empty();
}

int32_t ChromaCorrectionPlanar420Mmx(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t pitch,
                                     int32_t top_field) {
  return ChromaPlanar420Run(src, dst, width, height, pitch, top_field, ChromaAverageRowMmx, 8);
}

int32_t ChromaCorrectionPacked422Mmx(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t pitch,
                                     int32_t top_field) {
  return ChromaPacked422Run(src, dst, width, height, pitch, top_field, ChromaMixLinesMmx, 8);
}

}  // namespace strovex
