#include "fieldfilters/doubleline.h"
#include "frame/simd_mmx.h"

namespace strovex {

void AverageRowMmx(const uint8_t* a, const uint8_t* b, uint8_t* out, ptrdiff_t n) {
  for (ptrdiff_t i = 0; i + 8 <= n; i += 8) mmx::Store(out + i, mmx::AverageHalves(mmx::Load(a + i), mmx::Load(b + i)));
  _mm_empty();
}

int32_t DoubleLinePlanar420Mmx(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t pitch,
                               int32_t top_field) {
  return DoubleLineRun(src, dst, width, height, pitch, top_field, Layout::Planar420, AverageRowMmx, 8);
}

int32_t DoubleLinePacked422Mmx(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t pitch,
                               int32_t top_field) {
  return DoubleLineRun(src, dst, width, height, pitch, top_field, Layout::Packed422, AverageRowMmx, 8);
}

}  // namespace strovex
