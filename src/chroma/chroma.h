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

// Averages n bytes of the chroma lines above and below into `out`.
typedef void (*ChromaAverageRowFn)(const uint8_t* above, const uint8_t* below, uint8_t* out, ptrdiff_t n);

// Rewrites the three Packed422 lines between reference lines `ref_a` and
// `ref_b`: `out`, `out` + stride and `out` + 2*stride, n bytes each. Chroma
// bytes get the mixes 3:1, 2:2, 1:3 (shift approximation); luma bytes are
// written back as they were.
typedef void (*ChromaMixLinesFn)(const uint8_t* ref_a, const uint8_t* ref_b, uint8_t* out, ptrdiff_t stride,
                                 ptrdiff_t n);

// The drivers every path shares. A null kernel runs the portable variant; so
// does a vector call whose width or pitch is not a multiple of `group`.
int32_t ChromaPlanar420Run(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t pitch,
                           int32_t top_field, ChromaAverageRowFn vector_row, int32_t group);
int32_t ChromaPacked422Run(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t pitch,
                           int32_t top_field, ChromaMixLinesFn vector_mix, int32_t group);

// Vector kernels. The average rows take any multiple of 4 (MMX) or 8 (SSE2)
// bytes; the mixes a multiple of 8 (MMX) or 16 (SSE2).
void ChromaAverageRowMmx(const uint8_t* above, const uint8_t* below, uint8_t* out, ptrdiff_t n);
void ChromaAverageRowSse2(const uint8_t* above, const uint8_t* below, uint8_t* out, ptrdiff_t n);
void ChromaMixLinesMmx(const uint8_t* ref_a, const uint8_t* ref_b, uint8_t* out, ptrdiff_t stride, ptrdiff_t n);
void ChromaMixLinesSse2(const uint8_t* ref_a, const uint8_t* ref_b, uint8_t* out, ptrdiff_t stride, ptrdiff_t n);

}  // namespace strovex

#endif
