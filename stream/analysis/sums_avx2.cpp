/*
 * Runs the shared vector code of the field sums in 32-byte steps for the AVX2 row.
 */
#include "analysis/sums_x86.h"
#include "frame/simd_avx2.h"

namespace strovex_stream {

void FieldSumsAvx2(const LumaPlane& cur, const LumaPlane& prev, int32_t width, int32_t height, uint32_t gate,
                   FieldSums* out) {
  FrameSumsAnyStep<strovex::avx2::Vec32>(cur, prev, width, height, gate, out);
}

}  // namespace strovex_stream
