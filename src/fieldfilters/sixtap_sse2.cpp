// Six-tap field interpolation, SSE2: the strips of sixtap_strips.h in
// unsigned 16-bit lanes, 16 samples (Planar420, as low and high halves) or
// 8 pixels (Packed422) per step.
#include "fieldfilters/sixtap.h"
#include "fieldfilters/sixtap_strips.h"
#include "frame/simd_sse2.h"

namespace strovex {

namespace {

void SixTapBandPlanar420Sse2(const uint8_t* src, uint8_t* dst, ptrdiff_t stride, ptrdiff_t line_bytes, ptrdiff_t first,
                             ptrdiff_t count) {
  SixTapBandPlanar420<sse2::Vec16>(src, dst, stride, line_bytes, first, count);
}

void SixTapBandPacked422Sse2(const uint8_t* src, uint8_t* dst, ptrdiff_t stride, ptrdiff_t line_bytes, ptrdiff_t first,
                             ptrdiff_t count) {
  SixTapBandPacked422<sse2::Vec16>(src, dst, stride, line_bytes, first, count);
}

}  // namespace

const SixTapKernels kSixTapPlanar420Sse2 = {SixTapBandPlanar420Sse2, false, true};
const SixTapKernels kSixTapPacked422Sse2 = {SixTapBandPacked422Sse2, true, false};

}  // namespace strovex
