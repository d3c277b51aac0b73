// The adaptive chroma step, 16 samples per step (SSE2): the line of
// adaptive_chroma_lines.h with sse2::Vec16.
#include "chroma/adaptive_chroma.h"
#include "chroma/adaptive_chroma_lines.h"
#include "frame/simd_sse2.h"

namespace strovex_stream {

void AdaptiveChromaLineSse2(const AdaptiveChromaLine& l) { AdaptiveChromaLineOf<strovex::sse2::Vec16>(l); }

}  // namespace strovex_stream
