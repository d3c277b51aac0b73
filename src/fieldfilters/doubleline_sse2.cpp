/*
 * Averages two lines into a third in 16-byte groups; with n = 40, the last 8 bytes stay unwritten.
 */
#include "fieldfilters/doubleline.h"
#include "frame/simd_sse2.h"

namespace strovex {

namespace {

void AverageRowSse2(const uint8_t* a, const uint8_t* b, uint8_t* out, ptrdiff_t n) {
  for (ptrdiff_t i = 0; i + 16 <= n; i += 16)
    sse2::Store(out + i, sse2::AverageCeil(sse2::Load(a + i), sse2::Load(b + i)));
}

}  // namespace

const DoubleLineKernels kDoubleLineSse2 = {AverageRowSse2};

}  // namespace strovex
