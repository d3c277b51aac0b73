// Processor features, detected once when the library is loaded.
#ifndef STROVEX_FRAME_CPU_H
#define STROVEX_FRAME_CPU_H

#include <stdint.h>

namespace strovex {

struct ProcessorFeatureFlags {
  int32_t HasMMX;
  int32_t HasSSE;
  int32_t HasSSE2;
};

// The process-wide flags: all zero until the load hook has run, then fixed.
extern ProcessorFeatureFlags ProcessorFeatures;

// Features beyond SSE2 that wider implementations of the SSE2 results
// need: a record of its own, not part of ProcessorFeatures, detected at load.
struct WideFeatureFlags {
  int32_t HasAVX2;
};

// Zero until the load hook has run, then fixed. Nothing detects AVX2 yet:
// the record stays zero, so no AVX2 implementation is chosen.
extern WideFeatureFlags WideFeatures;

// Whether the processor runs AVX2 code.
inline bool HasAvx2() { return WideFeatures.HasAVX2 == 1; }

// The flags for CPUID leaf 1 feature bits in EDX. SSE counts only with MMX,
// SSE2 only with SSE.
ProcessorFeatureFlags FeaturesFromCpuidEdx(uint32_t edx);

// Runs CPUID, fills ProcessorFeatures and, without MMX, shows the warning.
void DetectProcessorFeatures();

// The load-time warning shown when MMX is missing.
extern const char kMissingMmxText[];
extern const char kMissingMmxCaption[];

}  // namespace strovex

#endif
