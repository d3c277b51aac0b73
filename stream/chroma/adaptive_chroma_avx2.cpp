// The adaptive chroma step, 32 samples per step (AVX2): the line of
// adaptive_chroma_lines.h with avx2::Vec32.
#include "chroma/adaptive_chroma.h"
#include "chroma/adaptive_chroma_lines.h"
#include "frame/simd_avx2.h"

namespace strovex_stream {

void AdaptiveChromaLineAvx2(const AdaptiveChromaLine& l) { AdaptiveChromaLineOf<strovex::avx2::Vec32>(l); }

}  // namespace strovex_stream
