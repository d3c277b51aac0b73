#include "fieldfilters/doubleline.h"
#include "frame/simd_sse2.h"

namespace strovex {

void AverageRowSse2(const uint8_t* a, const uint8_t* b, uint8_t* out, ptrdiff_t n) {
  for (ptrdiff_t i = 0; i + 16 <= n; i += 16) sse2::Store(out + i, _mm_avg_epu8(sse2::Load(a + i), sse2::Load(b + i)));
}

int32_t DoubleLinePlanar420Sse2(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t pitch,
                                int32_t top_field) {
  return DoubleLineRun(src, dst, width, height, pitch, top_field, Layout::Planar420, AverageRowSse2, 16);
}

int32_t DoubleLinePacked422Sse2(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t pitch,
                                int32_t top_field) {
  return DoubleLineRun(src, dst, width, height, pitch, top_field, Layout::Packed422, AverageRowSse2, 16);
}

}  // namespace strovex
