// Vertical blending, SSE2: the lines of blending_lines.h, 16 bytes per
// step, a Planar420 chroma line of an odd number of 8-byte groups ending
// with one 8-byte step.
#include "fieldfilters/blending.h"
#include "fieldfilters/blending_lines.h"
#include "frame/simd_sse2.h"

namespace strovex {

const BlendKernels kBlendSse2 = {BlendLines<sse2::Vec16, BlendRounding>, BlendLines<sse2::Vec16, BlendQuarters>};

}  // namespace strovex
