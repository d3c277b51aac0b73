// Internal: the line plan that the six-tap vector variants share.
#ifndef STROVEX_FIELDFILTERS_SIXTAP_H
#define STROVEX_FIELDFILTERS_SIXTAP_H

#include <stddef.h>
#include <stdint.h>

#include "frame/dispatch.h"

namespace strovex {

// Rebuilds the band lines first, first + 2, ..., first + 2 * (count - 1) of
// a picture whose lines are `stride` bytes apart and hold `line_bytes`
// picture bytes, reading `src` and writing `dst` (which may be `src`).
// Planar420 kernels rebuild luma lines only; Packed422 kernels also copy the
// kept line below each band line.
typedef void (*SixTapBandFn)(const uint8_t* src, uint8_t* dst, ptrdiff_t stride, ptrdiff_t line_bytes, ptrdiff_t first,
                             ptrdiff_t count);

void SixTapBandPlanar420Mmx(const uint8_t*, uint8_t*, ptrdiff_t, ptrdiff_t, ptrdiff_t, ptrdiff_t);
void SixTapBandPlanar420Sse2(const uint8_t*, uint8_t*, ptrdiff_t, ptrdiff_t, ptrdiff_t, ptrdiff_t);
void SixTapBandPacked422Mmx(const uint8_t*, uint8_t*, ptrdiff_t, ptrdiff_t, ptrdiff_t, ptrdiff_t);
void SixTapBandPacked422Sse2(const uint8_t*, uint8_t*, ptrdiff_t, ptrdiff_t, ptrdiff_t, ptrdiff_t);
// The same bytes as the SSE2 bands, two 16-byte strips per walk.
void SixTapBandPlanar420Avx2(const uint8_t*, uint8_t*, ptrdiff_t, ptrdiff_t, ptrdiff_t, ptrdiff_t);
void SixTapBandPacked422Avx2(const uint8_t*, uint8_t*, ptrdiff_t, ptrdiff_t, ptrdiff_t, ptrdiff_t);

// A vector variant: checks the geometry, makes the copies or margins of
// `layout`'s vector paths and hands the band to `band`. A Planar420 band
// rebuilds whole lines of `pitch` bytes when `band_covers_pitch`, else the
// `width` picture bytes of each line; with `band_copies_kept` it also copies
// the same bytes of the kept lines it reads (5 lines above the first band
// line to 5 below the last) when `src` is not `dst`, and the picture copy
// leaves them out. A call whose width or pitch is not a
// multiple of `group` runs the portable variant instead (the dispatcher
// never makes such a call).
int32_t SixTapVectorRun(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t pitch,
                        int32_t top_field, Layout layout, SixTapBandFn band, int32_t group, bool band_covers_pitch,
                        bool band_copies_kept);

}  // namespace strovex

#endif
