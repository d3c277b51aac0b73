// Variants of the area-based deinterlacer. Each takes the export's
// arguments without `packed`; tests call them directly.
#ifndef STROVEX_AREA_AREA_H
#define STROVEX_AREA_AREA_H

#include <stddef.h>
#include <stdint.h>

#include "frame/dispatch.h"

namespace strovex {

typedef int32_t (*AreaBasedFn)(const uint8_t* src, uint8_t* dst, int32_t edge_weight, int32_t width, int32_t height,
                               int32_t comb_threshold, int32_t pitch, int32_t top_field);

int32_t AreaBasedPlanar420Portable(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
int32_t AreaBasedPlanar420Mmx(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
int32_t AreaBasedPlanar420Sse2(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
int32_t AreaBasedPacked422Portable(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
int32_t AreaBasedPacked422Mmx(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
int32_t AreaBasedPacked422Sse2(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
// The SSE2 variants' pictures computed with AVX2; only for processors
// that have it.
int32_t AreaBasedPlanar420Avx2(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
int32_t AreaBasedPacked422Avx2(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);

// Line kernels of the vector paths; each handles one whole line of `n`
// bytes (a multiple of the path's group, at least three groups).
struct AreaBasedKernels {
  ptrdiff_t group;  // bytes per group: 8 (MMX) or 16 (SSE2)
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
  // lines kept, the last line a copy of the line above it.
  bool copies_edge_lines;
};

// The line plan of the vector paths around `kernels`. Arguments outside the
// vector paths' ranges run the portable variant of `layout` instead.
int32_t AreaBasedVectorRun(const uint8_t* src, uint8_t* dst, int32_t edge_weight, int32_t width, int32_t height,
                           int32_t comb_threshold, int32_t pitch, int32_t top_field, Layout layout,
                           const AreaBasedKernels& kernels);

}  // namespace strovex

#endif
