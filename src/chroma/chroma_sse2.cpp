// Chroma correction, SSE2: the lines of chroma_lines.h, 16 bytes per step,
// a Planar420 chroma line of an odd number of 8-byte groups ending with one
// 8-byte step.
#include "chroma/chroma.h"
#include "chroma/chroma_lines.h"
#include "frame/simd_sse2.h"

namespace strovex {

namespace {

void ChromaAverageLinesSse2(const uint8_t* above, uint8_t* out, ptrdiff_t stride, ptrdiff_t count, ptrdiff_t n) {
  ChromaAverageLines<sse2::Vec16>(above, out, stride, count, n);
}

void ChromaMixLinesSse2(const uint8_t* ref, uint8_t* out, ptrdiff_t stride, ptrdiff_t count, ptrdiff_t n) {
  ChromaMixLines<sse2::Vec16>(ref, out, stride, count, n);
}

}  // namespace

const ChromaKernels kChromaSse2 = {ChromaAverageLinesSse2, ChromaMixLinesSse2};

}  // namespace strovex
