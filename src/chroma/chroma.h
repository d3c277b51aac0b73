// Chroma correction: the registry of its variants, the kernels of a vector
// implementation and the driver that runs them.
#ifndef STROVEX_CHROMA_CHROMA_H
#define STROVEX_CHROMA_CHROMA_H

#include <stddef.h>
#include <stdint.h>

#include "frame/registry.h"

namespace strovex {

// A vector implementation.
struct ChromaKernels {
  // Planar420: rebuilds `count` chroma lines `out`, `out` + 2*stride, ...:
  // n bytes (a multiple of 4 on MMX, of 8 on SSE2) of each line are the
  // average of the lines one stride above and below it in `src`, which start
  // at `above`, `above` + 2*stride, ...
  void (*average_lines)(const uint8_t* above, uint8_t* out, ptrdiff_t stride, ptrdiff_t count, ptrdiff_t n);
  // Packed422: rewrites `count` groups of three lines: group k has reference
  // lines `ref` + 4k*stride (A) and `ref` + (4k + 4)*stride (B) and rewrites
  // the three lines `out` + 4k*stride, + stride and + 2*stride, n bytes (a
  // multiple of the group) each. Chroma bytes get the mixes 3:1, 2:2, 1:3
  // (shift approximation); luma bytes are written back as they were.
  void (*mix_lines)(const uint8_t* ref, uint8_t* out, ptrdiff_t stride, ptrdiff_t count, ptrdiff_t n);
};

extern const ChromaKernels kChromaMmx;
extern const ChromaKernels kChromaSse2;
// The bytes of kChromaSse2 with 256-bit registers.
extern const ChromaKernels kChromaAvx2;

extern const Operation<ChromaKernels> kChroma;

}  // namespace strovex

#endif
