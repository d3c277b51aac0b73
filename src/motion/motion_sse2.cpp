// Motion-adaptive interpolation on the SSE2 path: the lines of
// motion_lines.h, 16 bytes per step. Output goes out with plain stores: on
// 720 x 576 pictures non-temporal stores measured about half as fast with
// the pictures in the cache, and slower also with them out of it.
#include "frame/simd_sse2.h"
#include "motion/motion.h"
#include "motion/motion_lines.h"

namespace strovex {

const MotionKernels kMotionPlanar420Sse2 = {
    16, false, RawMotionMapPlanar420Sse2, ErodeRowsSse2, DilateRowsSse2, MotionLinePlanar420<sse2::Vec16>};
const MotionKernels kMotionPacked422Sse2 = {
    16, false, RawMotionMapPacked422Sse2, ErodeRowsSse2, DilateRowsSse2, MotionLinePacked422<sse2::Vec16>};

}  // namespace strovex
