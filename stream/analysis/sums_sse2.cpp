/*
 * Runs the shared vector code of the field sums in 16-byte steps for the SSE2 row.
 */
#include "analysis/sums_x86.h"
#include "frame/simd_sse2.h"

namespace strovex_stream {

void FieldSumsSse2(const LumaPlane& cur, const LumaPlane& prev, int32_t width, int32_t height, uint32_t gate,
                   FieldSums* out) {
  FrameSumsAnyStep<strovex::sse2::Vec16>(cur, prev, width, height, gate, out);
}

}  // namespace strovex_stream
