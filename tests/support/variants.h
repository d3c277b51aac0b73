// The six variants of every operation, in the order of the library's
// dispatch tables: Planar420 portable, MMX, SSE2, then Packed422 portable,
// MMX, SSE2 (index = 3 * layout + path). Shared by the unit tests and the
// fuzz targets.
#ifndef STROVEX_TEST_SUPPORT_VARIANTS_H
#define STROVEX_TEST_SUPPORT_VARIANTS_H

#include <stddef.h>

#include <vector>

#include "area/area.h"
#include "chroma/chroma.h"
#include "fieldfilters/fieldfilters.h"
#include "motion/motion.h"
#include "support/check.h"

namespace strovex_test {

extern const NamedVariant<strovex::FieldFilterFn> kDoubleLineVariants[6];
extern const NamedVariant<strovex::FieldFilterFn> kBlendingVariants[6];
extern const NamedVariant<strovex::FieldFilterFn> kSimpleVariants[6];
extern const NamedVariant<strovex::ChromaFn> kChromaCorrectionVariants[6];
extern const NamedVariant<strovex::MotionFn> kMotionVariants[6];
extern const NamedVariant<strovex::AreaBasedFn> kAreaBasedVariants[6];
// The kernels behind kMotionVariants, in the same order.
extern const strovex::MotionKernels* const kMotionKernels[6];

// The AVX2 implementations of SSE2 pictures, Planar420 then Packed422: path
// Sse2, needs_avx2 set.
extern const NamedVariant<strovex::MotionFn> kMotionAvx2Variants[2];
extern const NamedVariant<strovex::AreaBasedFn> kAreaBasedAvx2Variants[2];
extern const strovex::MotionKernels* const kMotionAvx2Kernels[2];

// The six variants followed by the AVX2 implementations.
template <typename Fn, size_t N>
std::vector<NamedVariant<Fn>> WithAvx2(const NamedVariant<Fn> (&six)[6], const NamedVariant<Fn> (&avx2)[N]) {
  std::vector<NamedVariant<Fn>> out(six, six + 6);
  out.insert(out.end(), avx2, avx2 + N);
  return out;
}

// Whether this processor runs `v` (AVX2 implementations need AVX2; tests of
// them skip elsewhere, and the emulated stage runs them on an emulated
// processor that has it).
template <typename Fn>
bool RunsHere(const NamedVariant<Fn>& v) {
  return !v.needs_avx2 || strovex::WideProcessorFeatures.HasAVX2 == 1;
}

// The kernels of a motion implementation of the tables above.
const strovex::MotionKernels& MotionKernelsOf(const NamedVariant<strovex::MotionFn>& v);

}  // namespace strovex_test

#endif
