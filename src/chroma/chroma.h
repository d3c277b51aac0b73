// Variants of chroma correction. Each takes the export's arguments without
// `packed`; tests call them directly.
#ifndef STROVEX_CHROMA_CHROMA_H
#define STROVEX_CHROMA_CHROMA_H

#include <stddef.h>
#include <stdint.h>

namespace strovex {

typedef int32_t (*ChromaFn)(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t pitch,
                            int32_t top_field);

int32_t ChromaCorrectionPlanar420Portable(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);
int32_t ChromaCorrectionPlanar420Mmx(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);
int32_t ChromaCorrectionPlanar420Sse2(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);
int32_t ChromaCorrectionPacked422Portable(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);
int32_t ChromaCorrectionPacked422Mmx(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);
int32_t ChromaCorrectionPacked422Sse2(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);
// AVX2 implementation of the Packed422 SSE2 variant: the same bytes.
int32_t ChromaCorrectionPacked422Avx2(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);

// Rebuilds `count` chroma lines `out`, `out` + 2*stride, ...: n bytes of
// each line are the average of the lines one stride above and below it in
// `src`, which start at `above`, `above` + 2*stride, ...
typedef void (*ChromaAverageLinesFn)(const uint8_t* above, uint8_t* out, ptrdiff_t stride, ptrdiff_t count,
                                     ptrdiff_t n);

// Rewrites `count` groups of three Packed422 lines: group k has reference
// lines `ref` + 4k*stride (A) and `ref` + (4k + 4)*stride (B) and rewrites
// the three lines `out` + 4k*stride, + stride and + 2*stride, n bytes each.
// Chroma bytes get the mixes 3:1, 2:2, 1:3 (shift approximation); luma bytes
// are written back as they were.
typedef void (*ChromaMixLinesFn)(const uint8_t* ref, uint8_t* out, ptrdiff_t stride, ptrdiff_t count, ptrdiff_t n);

// The drivers every path shares. A null kernel runs the portable variant; so
// does a vector call whose width or pitch is not a multiple of `group`.
int32_t ChromaPlanar420Run(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t pitch,
                           int32_t top_field, ChromaAverageLinesFn vector_lines, int32_t group);
int32_t ChromaPacked422Run(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t pitch,
                           int32_t top_field, ChromaMixLinesFn vector_mix, int32_t group);

// Vector kernels. The averages take any multiple of 4 (MMX) or 8 (SSE2)
// bytes per line; the mixes a multiple of 8 (MMX) or 16 (SSE2).
void ChromaAverageLinesMmx(const uint8_t* above, uint8_t* out, ptrdiff_t stride, ptrdiff_t count, ptrdiff_t n);
void ChromaAverageLinesSse2(const uint8_t* above, uint8_t* out, ptrdiff_t stride, ptrdiff_t count, ptrdiff_t n);
void ChromaMixLinesMmx(const uint8_t* ref, uint8_t* out, ptrdiff_t stride, ptrdiff_t count, ptrdiff_t n);
void ChromaMixLinesSse2(const uint8_t* ref, uint8_t* out, ptrdiff_t stride, ptrdiff_t count, ptrdiff_t n);
// The bytes of ChromaMixLinesSse2, 32 bytes per step.
void ChromaMixLinesAvx2(const uint8_t* ref, uint8_t* out, ptrdiff_t stride, ptrdiff_t count, ptrdiff_t n);

}  // namespace strovex

#endif
