// The six variants of every operation, in the order of the library's
// dispatch tables: Planar420 portable, MMX, SSE2, then Packed422 portable,
// MMX, SSE2 (index = 3 * layout + path). Shared by the unit tests and the
// fuzz targets.
#ifndef STROVEX_TEST_SUPPORT_VARIANTS_H
#define STROVEX_TEST_SUPPORT_VARIANTS_H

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

}  // namespace strovex_test

#endif
