// Internal: the blending driver that the path files share.
#ifndef STROVEX_FIELDFILTERS_BLENDING_H
#define STROVEX_FIELDFILTERS_BLENDING_H

#include <stdint.h>

#include "fieldfilters/fieldfilters.h"
#include "frame/dispatch.h"

namespace strovex {

// The kernels of one vector path: `wide` blends Planar420 luma and Packed422
// lines, `chroma` the Planar420 chroma lines; `group` is the multiple that
// width and pitch must be for the path.
struct BlendKernels {
  BlendLinesFn wide;
  BlendLinesFn chroma;
  int32_t group;
};

// Runs blending with `vector` kernels, or the portable rows when it is null.
// A vector call whose width or pitch is not a multiple of its group runs the
// portable variant instead (the dispatcher never makes such a call).
int32_t BlendingRun(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t pitch, Layout layout,
                    const BlendKernels* vector);

}  // namespace strovex

#endif
