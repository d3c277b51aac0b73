/*
 * Instantiates the shared missing-sample body with steps of 32, 16 and 8 bytes, and sums block
 * differences in 256-bit vectors.
 */
#include "frame/simd_avx2.h"
#include "mocomp/mocomp_x86.h"

namespace strovex_stream {

using strovex::avx2::Vec16;
using strovex::avx2::Vec32;
using strovex::avx2::Vec8;

void MissingRunAvx2(const MissingRun& r, int32_t x0, int32_t x1, int32_t width, uint8_t* out) {
  // The narrower types serve only runs under 32 samples: 45 samples take two overlapping 32-byte
  // steps, 20 take two of 16.
  MissingRunVector<Vec32, Vec16, Vec8>(r, x0, x1, width, out);
}

// Two rows of the 16-wide block per step, one in each 128-bit lane.
uint32_t BlockSadAvx2(const uint8_t* a, ptrdiff_t a_pitch, const uint8_t* b, ptrdiff_t b_pitch, int32_t rows) {
  Vec32::V acc = Vec32::Zero();
  int32_t y = 0;
  for (; y + 2 <= rows; y += 2) {
    const Vec32::V va = Vec32::Load2(a + y * a_pitch, a + (y + 1) * a_pitch);
    const Vec32::V vb = Vec32::Load2(b + y * b_pitch, b + (y + 1) * b_pitch);
    acc = Vec32::Add64(acc, Vec32::SadU8(va, vb));
  }
  uint64_t sum = Vec32::SumU64(acc);
  // An odd last line has no partner for the upper lane, so it is added separately.
  if (y < rows) sum += Vec16::SumU64(Vec16::SadU8(Vec16::Load(a + y * a_pitch), Vec16::Load(b + y * b_pitch)));
  return static_cast<uint32_t>(sum);
}

}  // namespace strovex_stream
