// Six-tap field interpolation, AVX2: the bytes of the SSE2 path, the
// strips of sixtap_strips.h two 16-byte strips per walk; a line of an odd
// number of 16-byte strips ends with one strip of 16 bytes.
#include "fieldfilters/sixtap.h"
#include "fieldfilters/sixtap_strips.h"
#include "frame/simd_avx2.h"

namespace strovex {

const SixTapKernels kSixTapPlanar420Avx2 = {SixTapBandPlanar420<avx2::Vec32>, false, true};
const SixTapKernels kSixTapPacked422Avx2 = {SixTapBandPacked422<avx2::Vec32>, true, false};

}  // namespace strovex
