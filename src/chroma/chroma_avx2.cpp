// Chroma correction, AVX2: the bytes of the SSE2 paths, the lines of
// chroma_lines.h 32 bytes per step; a line of an odd number of 16-byte
// groups ends with one 16-byte step, and a Planar420 chroma line (a
// multiple of 8 bytes) with one 8-byte step where 8 bytes remain.
#include "chroma/chroma.h"
#include "chroma/chroma_lines.h"
#include "frame/simd_avx2.h"

namespace strovex {

namespace {

void ChromaAverageLinesAvx2(const uint8_t* above, uint8_t* out, ptrdiff_t stride, ptrdiff_t count, ptrdiff_t n) {
  ChromaAverageLines<avx2::Vec32>(above, out, stride, count, n);
}

void ChromaMixLinesAvx2(const uint8_t* ref, uint8_t* out, ptrdiff_t stride, ptrdiff_t count, ptrdiff_t n) {
  ChromaMixLines<avx2::Vec32>(ref, out, stride, count, n);
}

}  // namespace

const ChromaKernels kChromaAvx2 = {ChromaAverageLinesAvx2, ChromaMixLinesAvx2};

}  // namespace strovex
