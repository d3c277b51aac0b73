// Motion-adaptive interpolation on the SSE2 path: the lines of
// motion_lines.h, 16 bytes per step. Output goes out with plain stores: on
// 720 x 576 pictures non-temporal stores measured about half as fast with
// the pictures in the cache, and slower also with them out of it.
#include "frame/simd_sse2.h"
#include "motion/motion.h"
#include "motion/motion_lines.h"

namespace strovex {

namespace {

void MotionLinePlanar420Sse2(const uint8_t* above, const uint8_t* own, const uint8_t* below, const uint8_t* map,
                             uint8_t* out, int32_t width) {
  MotionLinePlanar420<sse2::Vec16>(above, own, below, map, out, width);
}

void MotionLinePacked422Sse2(const uint8_t* above, const uint8_t* own, const uint8_t* below, const uint8_t* map,
                             uint8_t* out, int32_t width) {
  MotionLinePacked422<sse2::Vec16>(above, own, below, map, out, width);
}

}  // namespace

const MotionKernels kMotionPlanar420Sse2 = {
    16, false, RawMotionMapPlanar420Sse2, ErodeRowsSse2, DilateRowsSse2, MotionLinePlanar420Sse2};
const MotionKernels kMotionPacked422Sse2 = {
    16, false, RawMotionMapPacked422Sse2, ErodeRowsSse2, DilateRowsSse2, MotionLinePacked422Sse2};

}  // namespace strovex
