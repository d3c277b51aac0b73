// Motion-adaptive deinterlacing: the registry of its variants, the motion
// map builders and filters of each path, and the per-path kernels that the
// shared line structure runs. Tests call every piece directly.
#ifndef STROVEX_MOTION_MOTION_H
#define STROVEX_MOTION_MOTION_H

#include <stddef.h>
#include <stdint.h>

#include "frame/registry.h"

namespace strovex {

// The map has one byte per pixel and M = height/2 - 1 rows, `width` bytes
// apart. Portable paths store 0/1, vector paths 0x00/0xFF.
static inline ptrdiff_t MotionMapRows(int32_t height) { return height / 2 - 1; }

// Raw three-line test into rows 0 to M-1 of `map`. `src` and `prev` start
// at the first line the test reads (line b of the picture). The vector
// builders need `width` and `pitch` multiples of their group (8 MMX, 16
// SSE2).
typedef void (*RawMotionMapFn)(const uint8_t* src, const uint8_t* prev, uint8_t* map, int32_t width, int32_t height,
                               int32_t pitch);
void RawMotionMapPlanar420Portable(const uint8_t*, const uint8_t*, uint8_t*, int32_t, int32_t, int32_t);
void RawMotionMapPlanar420Mmx(const uint8_t*, const uint8_t*, uint8_t*, int32_t, int32_t, int32_t);
void RawMotionMapPlanar420Sse2(const uint8_t*, const uint8_t*, uint8_t*, int32_t, int32_t, int32_t);
void RawMotionMapPacked422Portable(const uint8_t*, const uint8_t*, uint8_t*, int32_t, int32_t, int32_t);
void RawMotionMapPacked422Mmx(const uint8_t*, const uint8_t*, uint8_t*, int32_t, int32_t, int32_t);
void RawMotionMapPacked422Sse2(const uint8_t*, const uint8_t*, uint8_t*, int32_t, int32_t, int32_t);
void RawMotionMapPlanar420Avx2(const uint8_t*, const uint8_t*, uint8_t*, int32_t, int32_t, int32_t);
void RawMotionMapPacked422Avx2(const uint8_t*, const uint8_t*, uint8_t*, int32_t, int32_t, int32_t);

// Erosion (raw map -> scratch) and dilation (scratch -> map) of map rows
// `first` to `last` (each row keeps its border columns). The builder runs
// them over the rows that have both neighbours. The vector filters need
// `width` a multiple of their group and at least two groups wide (MMX 16,
// SSE2 32).
typedef void (*MotionRowsFn)(const uint8_t* from, uint8_t* to, int32_t width, ptrdiff_t first, ptrdiff_t last);
void ErodeRowsPortable(const uint8_t*, uint8_t*, int32_t, ptrdiff_t, ptrdiff_t);
void ErodeRowsMmx(const uint8_t*, uint8_t*, int32_t, ptrdiff_t, ptrdiff_t);
void ErodeRowsSse2(const uint8_t*, uint8_t*, int32_t, ptrdiff_t, ptrdiff_t);
void DilateRowsPortable(const uint8_t*, uint8_t*, int32_t, ptrdiff_t, ptrdiff_t);
void DilateRowsMmx(const uint8_t*, uint8_t*, int32_t, ptrdiff_t, ptrdiff_t);
void DilateRowsSse2(const uint8_t*, uint8_t*, int32_t, ptrdiff_t, ptrdiff_t);
void ErodeRowsAvx2(const uint8_t*, uint8_t*, int32_t, ptrdiff_t, ptrdiff_t);
void DilateRowsAvx2(const uint8_t*, uint8_t*, int32_t, ptrdiff_t, ptrdiff_t);
// Builds one interpolated line of `width` pixels from the lines above and
// below, the line's own woven bytes and its map row.
typedef void (*MotionLineFn)(const uint8_t* above, const uint8_t* own, const uint8_t* below, const uint8_t* map,
                             uint8_t* out, int32_t width);

// What differs between implementations; the row that lists them gives the
// layout, the result path, the group and the narrowest picture they take.
struct MotionKernels {
  size_t alignment;        // of the map and the filter scratch
  bool copies_last_pitch;  // Planar420: the last line is copied over its whole pitch
  RawMotionMapFn raw;
  MotionRowsFn erode_rows;
  MotionRowsFn dilate_rows;
  MotionLineFn line;
};

extern const MotionKernels kMotionPlanar420Mmx;
extern const MotionKernels kMotionPlanar420Sse2;
extern const MotionKernels kMotionPacked422Mmx;
extern const MotionKernels kMotionPacked422Sse2;
// The SSE2 pictures computed with AVX2.
extern const MotionKernels kMotionPlanar420Avx2;
extern const MotionKernels kMotionPacked422Avx2;

// Heap memory for the map and the filter scratch, taken as one block per
// call. allocate returns null on failure; the default uses the global
// heap. Tests pass counting and failing ones.
struct ScratchAllocator {
  void* (*allocate)(size_t bytes, size_t alignment);
  void (*release)(void* p, size_t alignment);
};
const ScratchAllocator& DefaultScratchAllocator();

// The whole map of `layout`: the raw test into `map`, erosion into
// `scratch`, dilation back into `map`. `scratch` holds as many bytes as the
// map and is not used when no row is filtered (M < 3).
void BuildMotionMap(const MotionKernels& k, Layout layout, const uint8_t* src, const uint8_t* prev, uint8_t* map,
                    uint8_t* scratch, int32_t width, int32_t height, int32_t pitch);

// Deinterlaces `a` with `k`, taking scratch memory from `alloc`; the
// registry's driver takes it from the heap.
int32_t MotionRunWith(const PictureArgs& a, const MotionKernels& k, const ScratchAllocator& alloc);

extern const Operation<MotionKernels> kMotion;

}  // namespace strovex

#endif
