#include "fieldfilters/doubleline.h"
#include "frame/simd_sse2.h"

namespace strovex {

using sse2::Vec16;

namespace {

void AverageRowSse2(const uint8_t* a, const uint8_t* b, uint8_t* out, ptrdiff_t n) {
  EachStep<Vec16, 16>(0, n, [=](auto, ptrdiff_t i) {
    Vec16::Store(out + i, AverageCeil<Vec16>(Vec16::Load(a + i), Vec16::Load(b + i)));
  });
}

}  // namespace

const DoubleLineKernels kDoubleLineSse2 = {AverageRowSse2};

}  // namespace strovex
