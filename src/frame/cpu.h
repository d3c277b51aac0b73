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

// The flags for CPUID leaf 1 feature bits in EDX. SSE counts only with MMX,
// SSE2 only with SSE.
ProcessorFeatureFlags FeaturesFromCpuidEdx(uint32_t edx);

// Runs CPUID, fills ProcessorFeatures and, without MMX, shows the warning.
void DetectProcessorFeatures();

// Instruction sets wider than SSE2, detected at load into a record of their
// own: ProcessorFeatures keeps the three flags of the dispatch rule. Where
// the rule picks an SSE2 variant and HasAVX2 is 1, an implementation with
// 256-bit registers that writes the same bytes runs in its place.
struct WideFeatureFlags {
  int32_t HasAVX2;
};

// All zero until the load hook has run, then fixed.
extern WideFeatureFlags WideFeatures;

// Whether the processor runs the AVX2 implementations.
inline bool HasAvx2() { return WideFeatures.HasAVX2 == 1; }

// The environment variable that turns the AVX2 implementations off when it
// holds any value but the empty string and "0" (normally
// STROVEX_NO_AVX2=1); read once at load.
extern const char kNoAvx2Variable[];

// The wide flags for the processor's answers: `max_leaf` (CPUID leaf 0
// EAX), `leaf1_ecx` (CPUID leaf 1 ECX), `leaf7_ebx` (CPUID leaf 7 subleaf 0
// EBX, ignored when max_leaf < 7) and `xcr0` (XGETBV 0, ignored without
// OSXSAVE), and the value of kNoAvx2Variable (null when unset). AVX2 counts
// when leaf 7 reports it (EBX bit 5) and the operating system saves the
// YMM state: OSXSAVE (ECX bit 27) and XCR0 bits 1 (SSE) and 2 (AVX).
WideFeatureFlags WideFeaturesFromCpuid(uint32_t max_leaf, uint32_t leaf1_ecx, uint32_t leaf7_ebx, uint64_t xcr0,
                                       const char* no_avx2);

// True when `value` of kNoAvx2Variable turns AVX2 off.
bool TurnsAvx2Off(const char* value);

// Runs CPUID (and XGETBV) and reads kNoAvx2Variable, fills
// WideFeatures. The load hook runs it after
// DetectProcessorFeatures.
void DetectWideFeatures();

// The load-time warning shown when MMX is missing.
extern const char kMissingMmxText[];
extern const char kMissingMmxCaption[];

}  // namespace strovex

#endif
