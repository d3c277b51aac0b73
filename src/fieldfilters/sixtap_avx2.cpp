// Six-tap field interpolation, AVX2: the bytes of the SSE2 path, the
// strips of sixtap_strips.h two 16-byte strips per walk; a line of an odd
// number of 16-byte strips ends with one strip of 16 bytes.
#include "fieldfilters/sixtap.h"
#include "fieldfilters/sixtap_strips.h"
#include "frame/simd_avx2.h"

namespace strovex {

namespace {

void SixTapBandPlanar420Avx2(const uint8_t* src, uint8_t* dst, ptrdiff_t stride, ptrdiff_t line_bytes, ptrdiff_t first,
                             ptrdiff_t count) {
  SixTapBandPlanar420<avx2::Vec32>(src, dst, stride, line_bytes, first, count);
}

void SixTapBandPacked422Avx2(const uint8_t* src, uint8_t* dst, ptrdiff_t stride, ptrdiff_t line_bytes, ptrdiff_t first,
                             ptrdiff_t count) {
  SixTapBandPacked422<avx2::Vec32>(src, dst, stride, line_bytes, first, count);
}

}  // namespace

const SixTapKernels kSixTapPlanar420Avx2 = {SixTapBandPlanar420Avx2, false, true};
const SixTapKernels kSixTapPacked422Avx2 = {SixTapBandPacked422Avx2, true, false};

}  // namespace strovex
