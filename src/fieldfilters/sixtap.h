// Six-tap field interpolation: the registry of its variants, the kernels
// of a vector implementation and the driver that runs them.
#ifndef STROVEX_FIELDFILTERS_SIXTAP_H
#define STROVEX_FIELDFILTERS_SIXTAP_H

#include <stddef.h>
#include <stdint.h>

#include "frame/registry.h"

namespace strovex {

// A vector implementation of one layout. `band` rebuilds the band lines
// first, first + 2, ..., first + 2 * (count - 1) of a picture whose lines
// are `stride` bytes apart and hold `line_bytes` picture bytes, reading
// `src` and writing `dst` (which may be `src`); Planar420 bands rebuild luma
// lines only, Packed422 bands also copy the kept line below each band line.
// A Planar420 band rebuilds whole lines of `pitch` bytes when
// `covers_pitch`, else the `width` picture bytes of each line; with
// `copies_kept` it also copies the same bytes of the kept lines it reads (5
// lines above the first band line to 5 below the last) when `src` is not
// `dst`, and the driver's picture copy leaves them out.
struct SixTapKernels {
  void (*band)(const uint8_t* src, uint8_t* dst, ptrdiff_t stride, ptrdiff_t line_bytes, ptrdiff_t first,
               ptrdiff_t count);
  bool covers_pitch;
  bool copies_kept;
};

extern const SixTapKernels kSixTapPlanar420Mmx;
extern const SixTapKernels kSixTapPacked422Mmx;
extern const SixTapKernels kSixTapPlanar420Sse2;
extern const SixTapKernels kSixTapPacked422Sse2;
// The bytes of the SSE2 kernels with 256-bit registers.
extern const SixTapKernels kSixTapPlanar420Avx2;
extern const SixTapKernels kSixTapPacked422Avx2;

extern const Operation<SixTapKernels> kSixTap;

}  // namespace strovex

#endif
