// Six-tap field interpolation, SSE2: the strips of sixtap_strips.h in
// unsigned 16-bit lanes, 16 samples (Planar420, as low and high halves) or
// 8 pixels (Packed422) per step.
#include "fieldfilters/sixtap.h"
#include "fieldfilters/sixtap_strips.h"
#include "frame/simd_sse2.h"

namespace strovex {

const SixTapKernels kSixTapPlanar420Sse2 = {SixTapBandPlanar420<sse2::Vec16>, false, true};
const SixTapKernels kSixTapPacked422Sse2 = {SixTapBandPacked422<sse2::Vec16>, true, false};

}  // namespace strovex
