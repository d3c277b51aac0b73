// Variants of the single-picture deinterlacers. Each takes the export's
// arguments without `packed`; tests call them directly.
#ifndef STROVEX_FIELDFILTERS_FIELDFILTERS_H
#define STROVEX_FIELDFILTERS_FIELDFILTERS_H

#include <stddef.h>
#include <stdint.h>

namespace strovex {

typedef int32_t (*FieldFilterFn)(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t pitch,
                                 int32_t top_field);

// Line doubling.
int32_t DoubleLinePlanar420Portable(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);
int32_t DoubleLinePlanar420Mmx(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);
int32_t DoubleLinePlanar420Sse2(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);
int32_t DoubleLinePacked422Portable(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);
int32_t DoubleLinePacked422Mmx(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);
int32_t DoubleLinePacked422Sse2(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);

// Averages n bytes of two lines into a third, with one path's rounding.
typedef void (*AverageRowFn)(const uint8_t* a, const uint8_t* b, uint8_t* out, ptrdiff_t n);

// The line-doubling plan shared by every path: `average_row` with
// `average_bytes` bytes per averaged line, copies of `copy_bytes` per copied
// line, over lines `stride` bytes apart.
void DoubleLineLines(const uint8_t* src, uint8_t* dst, ptrdiff_t height, ptrdiff_t stride, ptrdiff_t copy_bytes,
                     ptrdiff_t average_bytes, bool keep_even, AverageRowFn average_row);

void AverageRowMmx(const uint8_t* a, const uint8_t* b, uint8_t* out, ptrdiff_t n);
void AverageRowSse2(const uint8_t* a, const uint8_t* b, uint8_t* out, ptrdiff_t n);

// Vertical blending.
int32_t BlendingPlanar420Portable(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);
int32_t BlendingPlanar420Mmx(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);
int32_t BlendingPlanar420Sse2(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);
int32_t BlendingPacked422Portable(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);
int32_t BlendingPacked422Mmx(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);
int32_t BlendingPacked422Sse2(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);
// AVX2 implementations of the SSE2 variants: the same bytes.
int32_t BlendingPlanar420Avx2(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);
int32_t BlendingPacked422Avx2(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);

// Blends the interior lines 1 .. lines - 2 of one plane whose lines are
// `stride` bytes apart, n bytes of each: every line from the src lines
// above, at and below it.
typedef void (*BlendLinesFn)(const uint8_t* src, uint8_t* dst, ptrdiff_t lines, ptrdiff_t stride, ptrdiff_t n);

// a/4 + c/2 + b/4 in groups of 8 bytes, then one group of 4 when 4 remain.
void BlendLinesQuartersMmx(const uint8_t* src, uint8_t* dst, ptrdiff_t lines, ptrdiff_t stride, ptrdiff_t n);
// (c + (a + b + 1)/2 + 1)/2 in groups of 16 bytes.
void BlendLinesRoundingSse2(const uint8_t* src, uint8_t* dst, ptrdiff_t lines, ptrdiff_t stride, ptrdiff_t n);
// a/4 + c/2 + b/4 in groups of 8 bytes (pairs of them where possible).
void BlendLinesQuartersSse2(const uint8_t* src, uint8_t* dst, ptrdiff_t lines, ptrdiff_t stride, ptrdiff_t n);
// The same bytes as the two above, 32 bytes per step.
void BlendLinesRoundingAvx2(const uint8_t* src, uint8_t* dst, ptrdiff_t lines, ptrdiff_t stride, ptrdiff_t n);
void BlendLinesQuartersAvx2(const uint8_t* src, uint8_t* dst, ptrdiff_t lines, ptrdiff_t stride, ptrdiff_t n);

// Six-tap field interpolation.
int32_t SimplePlanar420Portable(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);
int32_t SimplePlanar420Mmx(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);
int32_t SimplePlanar420Sse2(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);
int32_t SimplePacked422Portable(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);
int32_t SimplePacked422Mmx(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);
int32_t SimplePacked422Sse2(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);
// AVX2 implementations of the SSE2 variants: the same bytes.
int32_t SimplePlanar420Avx2(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);
int32_t SimplePacked422Avx2(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);

}  // namespace strovex

#endif
