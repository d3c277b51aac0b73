// Processor features, detected once when the library is loaded, and the
// instruction-set levels the implementations are written for.
#ifndef STROVEX_FRAME_CPU_H
#define STROVEX_FRAME_CPU_H

#include <stddef.h>
#include <stdint.h>

// 1 on x86 targets (32 and 64 bits), the only ones the MMX, SSE2 and AVX2
// kernels are built for; 0 elsewhere, where every export runs its portable
// path.
#if defined(__i386__) || defined(__x86_64__) || defined(_M_IX86) || defined(_M_X64)
#define STROVEX_X86 1
#else
#define STROVEX_X86 0
#endif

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

// The instructions an implementation needs, in rising order: one value per
// row of kIsaLevels.
enum class Isa : int { Baseline = 0, Mmx = 1, Sse2 = 2, Avx2 = 3 };

// A set of Isa values, one bit each.
typedef uint32_t IsaSet;
constexpr IsaSet IsaBit(Isa isa) { return IsaSet{1} << static_cast<int>(isa); }
// The levels up to `isa`, itself included.
constexpr IsaSet IsasUpTo(Isa isa) { return (IsaBit(isa) << 1) - 1; }

// The processor's answers that the levels are detected from: CPUID leaf 0
// EAX (`max_leaf`), leaf 1 ECX and EDX, leaf 7 subleaf 0 EBX (meaningless
// when max_leaf < 7) and XGETBV 0 (`xcr0`, read only with OSXSAVE). All zero
// off x86.
struct CpuidAnswers {
  uint32_t max_leaf;
  uint32_t leaf1_ecx;
  uint32_t leaf1_edx;
  uint32_t leaf7_ebx;
  uint64_t xcr0;
};

// One instruction-set level. The levels up to SSE2 are the dispatch rule's
// own: their flag is one of ProcessorFeatures, and they have no switch.
// A level above them is recorded in ExtendedIsas when `detect` finds it and
// its environment switch `off_variable` does not turn it off; its rows are
// chosen where the dispatch rule picks their result path and the level
// `needs` runs too.
struct IsaLevel {
  Isa isa;
  Isa needs;
  const char* name;
  bool (*detect)(const CpuidAnswers& c);
  int32_t ProcessorFeatureFlags::*flag;  // the dispatch rule's flag; null above SSE2
  const char* off_variable;              // null where there is no switch
};

bool DetectsMmx(const CpuidAnswers& c);
bool DetectsSse2(const CpuidAnswers& c);
// AVX2: leaf 7 reports it (EBX bit 5) and the operating system saves the
// YMM state: OSXSAVE (leaf 1 ECX bit 27) and XCR0 bits 1 (SSE) and 2 (AVX).
bool DetectsAvx2(const CpuidAnswers& c);

// Every level, lowest first; a new level is one row here, one value of Isa
// and the registries' rows that need it.
constexpr IsaLevel kIsaLevels[] = {
    {Isa::Baseline, Isa::Baseline, "baseline", nullptr, nullptr, nullptr},
    {Isa::Mmx, Isa::Baseline, "MMX", DetectsMmx, &ProcessorFeatureFlags::HasMMX, nullptr},
    {Isa::Sse2, Isa::Baseline, "SSE2", DetectsSse2, &ProcessorFeatureFlags::HasSSE2, nullptr},
    {Isa::Avx2, Isa::Sse2, "AVX2", DetectsAvx2, nullptr, "STROVEX_NO_AVX2"},
};
constexpr size_t kIsaLevelCount = sizeof kIsaLevels / sizeof kIsaLevels[0];
constexpr bool LevelsInOrder() {
  for (size_t i = 0; i < kIsaLevelCount; ++i) {
    if (static_cast<size_t>(kIsaLevels[i].isa) != i) return false;
    if (i > 0 && kIsaLevels[i].needs >= kIsaLevels[i].isa) return false;
  }
  return true;
}
static_assert(LevelsInOrder(), "kIsaLevels lists every Isa value once, in order, each needing a lower one");
// The highest level there is.
constexpr Isa kTopIsa = kIsaLevels[kIsaLevelCount - 1].isa;

// The levels above the dispatch rule's flags that this processor runs and
// that no switch turned off: zero until the load hook has run, then fixed.
extern IsaSet ExtendedIsas;

// True when `value` of an environment switch turns its level off: any value
// but the empty string and "0" (normally 1).
bool TurnsLevelOff(const char* value);

// The levels of ExtendedIsas for the processor's answers and the values of
// the levels' switches (`switch_values[isa]`, null where unset).
IsaSet ExtendedIsasFromCpuid(const CpuidAnswers& c, const char* const (&switch_values)[kIsaLevelCount]);

// The levels a processor with these flags runs, each with the level it needs.
inline IsaSet RunnableIsas(const ProcessorFeatureFlags& f, IsaSet extended) {
  IsaSet s = IsaBit(Isa::Baseline);
  for (size_t i = 1; i < kIsaLevelCount; ++i) {
    const IsaLevel& l = kIsaLevels[i];
    const bool has = l.flag != nullptr ? f.*l.flag == 1 : (extended & IsaBit(l.isa)) != 0;
    if (has && (s & IsaBit(l.needs)) != 0) s |= IsaBit(l.isa);
  }
  return s;
}
// ... on this processor.
inline IsaSet RunnableIsas() { return RunnableIsas(ProcessorFeatures, ExtendedIsas); }

// Whether the processor runs the AVX2 implementations.
inline bool HasAvx2() { return (RunnableIsas() & IsaBit(Isa::Avx2)) != 0; }

// Runs CPUID (and XGETBV) and reads the levels' switches; fills
// ProcessorFeatures and ExtendedIsas and, on x86 without MMX, shows the
// warning. The load hook runs it.
void DetectProcessorFeatures();

// The load-time warning shown when MMX is missing.
extern const char kMissingMmxText[];
extern const char kMissingMmxCaption[];

}  // namespace strovex

#endif
