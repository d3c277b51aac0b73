// Chroma correction, SSE2: the lines of chroma_lines.h, 16 bytes per step,
// a Planar420 chroma line of an odd number of 8-byte groups ending with one
// 8-byte step.
#include "chroma/chroma.h"
#include "chroma/chroma_lines.h"
#include "frame/simd_sse2.h"

namespace strovex {

const ChromaKernels kChromaSse2 = {ChromaAverageLines<sse2::Vec16>, ChromaMixLines<sse2::Vec16>};

}  // namespace strovex
