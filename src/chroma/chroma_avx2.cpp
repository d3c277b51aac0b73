// Chroma correction, AVX2: the bytes of the SSE2 paths, the lines of
// chroma_lines.h 32 bytes per step; a line of an odd number of 16-byte
// groups ends with one 16-byte step, and a Planar420 chroma line (a
// multiple of 8 bytes) with one 8-byte step where 8 bytes remain.
#include "chroma/chroma.h"
#include "chroma/chroma_lines.h"
#include "frame/simd_avx2.h"

namespace strovex {

const ChromaKernels kChromaAvx2 = {ChromaAverageLines<avx2::Vec32>, ChromaMixLines<avx2::Vec32>};

}  // namespace strovex
