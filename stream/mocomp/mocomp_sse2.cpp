/*
 * Instantiates the shared missing-sample body with 16-byte and 8-byte steps, and sums block
 * differences line by line.
 */
#include "frame/simd_sse2.h"
#include "mocomp/mocomp_x86.h"

namespace strovex_stream {

using strovex::sse2::Vec16;
using strovex::sse2::Vec8;

void MissingRunSse2(const MissingRun& r, int32_t x0, int32_t x1, int32_t width, uint8_t* out) {
  // Vec8 fills both narrower slots; a run under 8 samples passes both unwritten and reaches the
  // portable row.
  MissingRunVector<Vec16, Vec8, Vec8>(r, x0, x1, width, out);
}

uint32_t BlockSadSse2(const uint8_t* a, ptrdiff_t a_pitch, const uint8_t* b, ptrdiff_t b_pitch, int32_t rows) {
  Vec16::V acc = Vec16::Zero();
  for (int32_t y = 0; y < rows; ++y)
    acc = Vec16::Add64(acc, Vec16::SadU8(Vec16::Load(a + y * a_pitch), Vec16::Load(b + y * b_pitch)));
  return static_cast<uint32_t>(Vec16::SumU64(acc));
}

}  // namespace strovex_stream
