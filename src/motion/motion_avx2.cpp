// Motion-adaptive interpolation of the SSE2 path, computed with AVX2: the
// lines of motion_lines.h, the same bytes 32 per step. The Packed422 map
// bytes of a 32-byte step are spread over both 128-bit lanes before they
// are doubled (avx2::Vec32::LoadDoubled).
#include "frame/simd_avx2.h"
#include "motion/motion.h"
#include "motion/motion_lines.h"

namespace strovex {

const MotionKernels kMotionPlanar420Avx2 = {
    16, false, RawMotionMapPlanar420Avx2, ErodeRowsAvx2, DilateRowsAvx2, MotionLinePlanar420<avx2::Vec32>};
const MotionKernels kMotionPacked422Avx2 = {
    16, false, RawMotionMapPacked422Avx2, ErodeRowsAvx2, DilateRowsAvx2, MotionLinePacked422<avx2::Vec32>};

}  // namespace strovex
