// Vertical blending, AVX2: the bytes of the SSE2 path, the lines of
// blending_lines.h 32 bytes per step; a line that ends in a single 16-byte
// or 8-byte group ends with one step of that size. Four lines a pass
// spare the loads that made a line at a time slower than the memory
// traffic alone.
#include "fieldfilters/blending.h"
#include "fieldfilters/blending_lines.h"
#include "frame/simd_avx2.h"

namespace strovex {

const BlendKernels kBlendAvx2 = {BlendLines<avx2::Vec32, BlendRounding>, BlendLines<avx2::Vec32, BlendQuarters>};

}  // namespace strovex
