// Motion-adaptive interpolation of the SSE2 path, computed with AVX2: the
// lines of motion_lines.h, the same bytes 32 per step. The Packed422 map
// bytes of a 32-byte step are spread over both 128-bit lanes before they
// are doubled (avx2::Vec32::LoadDoubled).
#include "frame/simd_avx2.h"
#include "motion/motion.h"
#include "motion/motion_lines.h"

namespace strovex {

namespace {

void MotionLinePlanar420Avx2(const uint8_t* above, const uint8_t* own, const uint8_t* below, const uint8_t* map,
                             uint8_t* out, int32_t width) {
  MotionLinePlanar420<avx2::Vec32>(above, own, below, map, out, width);
}

void MotionLinePacked422Avx2(const uint8_t* above, const uint8_t* own, const uint8_t* below, const uint8_t* map,
                             uint8_t* out, int32_t width) {
  MotionLinePacked422<avx2::Vec32>(above, own, below, map, out, width);
}

}  // namespace

const MotionKernels kMotionPlanar420Avx2 = {
    16, false, RawMotionMapPlanar420Avx2, ErodeRowsAvx2, DilateRowsAvx2, MotionLinePlanar420Avx2};
const MotionKernels kMotionPacked422Avx2 = {
    16, false, RawMotionMapPacked422Avx2, ErodeRowsAvx2, DilateRowsAvx2, MotionLinePacked422Avx2};

}  // namespace strovex
