// Vertical blending: the registry of its variants, the kernels of a vector
// implementation and the driver that runs them.
#ifndef STROVEX_FIELDFILTERS_BLENDING_H
#define STROVEX_FIELDFILTERS_BLENDING_H

#include <stddef.h>
#include <stdint.h>

#include "frame/registry.h"

namespace strovex {

// Blends the interior lines 1 .. lines - 2 of one plane whose lines are
// `stride` bytes apart, n bytes of each: every line from the src lines
// above, at and below it.
typedef void (*BlendLinesFn)(const uint8_t* src, uint8_t* dst, ptrdiff_t lines, ptrdiff_t stride, ptrdiff_t n);

// A vector implementation: `luma_or_packed` blends Planar420 luma and
// Packed422 lines, `chroma` the Planar420 chroma lines, both over whole
// lines (slack included).
struct BlendKernels {
  BlendLinesFn luma_or_packed;
  BlendLinesFn chroma;
};

extern const BlendKernels kBlendMmx;
extern const BlendKernels kBlendSse2;
// The bytes of kBlendSse2 with 256-bit registers.
extern const BlendKernels kBlendAvx2;

extern const Operation<BlendKernels> kBlending;

}  // namespace strovex

#endif
