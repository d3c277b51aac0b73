/*
 * Averages two lines into a third in 8-byte groups; a shorter tail stays unwritten.
 */
#include "fieldfilters/doubleline.h"
#include "frame/simd_mmx.h"

namespace strovex {

namespace {

void AverageRowMmx(const uint8_t* a, const uint8_t* b, uint8_t* out, ptrdiff_t n) {
  for (ptrdiff_t i = 0; i + 8 <= n; i += 8) mmx::Store(out + i, mmx::AverageHalves(mmx::Load(a + i), mmx::Load(b + i)));
  // Releases the x87 registers that MMX shares, for later floating-point code.
  _mm_empty();
}

}  // namespace

const DoubleLineKernels kDoubleLineMmx = {AverageRowMmx};

}  // namespace strovex
