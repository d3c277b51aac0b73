/*
 * Defines constant tables that tie kernel functions to their layout, path and printable name. The
 * six-row tables share one order, Planar420 before Packed422 and within each Portable, Mmx, Sse2.
 * The motion kernel table repeats that order by hand, because MotionKernelsOf finds a row's
 * kernels by computing an index. AVX2 entries stand apart in two-row tables, indexed by layout
 * alone.
 */
#include "support/variants.h"

namespace strovex_test {

// Pasting and stringizing the same prefix keeps each name in step with its function: DoubleLine
// yields strovex::DoubleLinePlanar420Mmx and "DoubleLinePlanar420Mmx".
#define STROVEX_SIX_VARIANTS(prefix)                                                                          \
  {                                                                                                           \
    {Layout::Planar420, Path::Portable, strovex::prefix##Planar420Portable, #prefix "Planar420Portable"},     \
        {Layout::Planar420, Path::Mmx, strovex::prefix##Planar420Mmx, #prefix "Planar420Mmx"},                \
        {Layout::Planar420, Path::Sse2, strovex::prefix##Planar420Sse2, #prefix "Planar420Sse2"},             \
        {Layout::Packed422, Path::Portable, strovex::prefix##Packed422Portable, #prefix "Packed422Portable"}, \
        {Layout::Packed422, Path::Mmx, strovex::prefix##Packed422Mmx, #prefix "Packed422Mmx"},                \
        {Layout::Packed422, Path::Sse2, strovex::prefix##Packed422Sse2, #prefix "Packed422Sse2"},             \
  }

const NamedVariant<strovex::FieldFilterFn> kDoubleLineVariants[6] = STROVEX_SIX_VARIANTS(DoubleLine);
const NamedVariant<strovex::FieldFilterFn> kBlendingVariants[6] = STROVEX_SIX_VARIANTS(Blending);
const NamedVariant<strovex::FieldFilterFn> kSimpleVariants[6] = STROVEX_SIX_VARIANTS(Simple);
const NamedVariant<strovex::ChromaFn> kChromaCorrectionVariants[6] = STROVEX_SIX_VARIANTS(ChromaCorrection);
const NamedVariant<strovex::MotionFn> kMotionVariants[6] = STROVEX_SIX_VARIANTS(Motion);
const NamedVariant<strovex::AreaBasedFn> kAreaBasedVariants[6] = STROVEX_SIX_VARIANTS(AreaBased);

#undef STROVEX_SIX_VARIANTS

// Reordering these entries would make MotionKernelsOf return the kernels of another layout or
// path.
const strovex::MotionKernels* const kMotionKernels[6] = {
    &strovex::kMotionPlanar420Portable, &strovex::kMotionPlanar420Mmx, &strovex::kMotionPlanar420Sse2,
    &strovex::kMotionPacked422Portable, &strovex::kMotionPacked422Mmx, &strovex::kMotionPacked422Sse2,
};

// These rows carry Path::Sse2, so the path alone cannot tell them from the Sse2 rows above.
const NamedVariant<strovex::MotionFn> kMotionAvx2Variants[2] = {
    {Layout::Planar420, Path::Sse2, strovex::MotionPlanar420Avx2, "MotionPlanar420Avx2", true},
    {Layout::Packed422, Path::Sse2, strovex::MotionPacked422Avx2, "MotionPacked422Avx2", true},
};
const NamedVariant<strovex::AreaBasedFn> kAreaBasedAvx2Variants[2] = {
    {Layout::Planar420, Path::Sse2, strovex::AreaBasedPlanar420Avx2, "AreaBasedPlanar420Avx2", true},
    {Layout::Packed422, Path::Sse2, strovex::AreaBasedPacked422Avx2, "AreaBasedPacked422Avx2", true},
};
const strovex::MotionKernels* const kMotionAvx2Kernels[2] = {&strovex::kMotionPlanar420Avx2,
                                                             &strovex::kMotionPacked422Avx2};

// needs_avx2 is tested first because the path would lead to the Sse2 kernels. Otherwise the index
// relies on the enum values following table order: Packed422 (1) with Mmx (1) gives 1 * 3 + 1 = 4,
// which is kMotionPacked422Mmx.
const strovex::MotionKernels& MotionKernelsOf(const NamedVariant<strovex::MotionFn>& v) {
  const int layout = static_cast<int>(v.layout);
  return v.needs_avx2 ? *kMotionAvx2Kernels[layout] : *kMotionKernels[layout * 3 + static_cast<int>(v.path)];
}

}  // namespace strovex_test
