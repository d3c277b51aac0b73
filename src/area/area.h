// The area-based deinterlacer: the registry of its variants, the kernels of
// a vector implementation and the driver that runs them.
#ifndef STROVEX_AREA_AREA_H
#define STROVEX_AREA_AREA_H

#include <stddef.h>
#include <stdint.h>

#include "frame/registry.h"

namespace strovex {

// A vector implementation: line kernels that each handle one whole line of
// `n` bytes (a multiple of the row's group, at least three groups).
struct AreaBasedKernels {
  // The output pixels of `lines` tested lines, the first at `first` and
  // each 2 * `stride` bytes below the one before (the two lines above and
  // below each are read), into the same lines of `out_first`.
  void (*tested_lines)(const uint8_t* first, ptrdiff_t stride, uint8_t* out_first, ptrdiff_t n, ptrdiff_t lines,
                       int32_t comb_threshold, int32_t edge_weight);
  // The path's average of two lines, byte by byte.
  void (*average_line)(const uint8_t* a, const uint8_t* b, uint8_t* out, ptrdiff_t n);
  // The same average for the bottom line of an even rebuilt field.
  void (*bottom_average_line)(const uint8_t* a, const uint8_t* b, uint8_t* out, ptrdiff_t n);
  // With the odd lines kept, line 0 becomes a copy of line 1; with the even
  // lines kept and an even height, the last line a copy of the line above
  // it (with an odd height the last line is a kept line and stays as in
  // `src`).
  bool copies_edge_lines;
  // `tested_lines` also writes the kept lines between and around the tested
  // lines it is given (from the line above the first to the line below the
  // last), from the registers it loads them into; the driver then copies
  // only the lines outside that range.
  bool stores_kept_lines;
};

extern const AreaBasedKernels kAreaBasedPlanar420Mmx;
extern const AreaBasedKernels kAreaBasedPacked422Mmx;
extern const AreaBasedKernels kAreaBasedPlanar420Sse2;
extern const AreaBasedKernels kAreaBasedPacked422Sse2;
// The SSE2 pictures computed with AVX2.
extern const AreaBasedKernels kAreaBasedPlanar420Avx2;
extern const AreaBasedKernels kAreaBasedPacked422Avx2;

extern const Operation<AreaBasedKernels> kAreaBased;

}  // namespace strovex

#endif
