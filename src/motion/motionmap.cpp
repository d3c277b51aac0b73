// The motion map: the portable raw tests and filters, and the builder that
// runs a path's raw test, erosion and dilation.
#include <stdlib.h>
#include <string.h>

#include <new>

#include "motion/motion.h"
#include "motion/scratch.h"

namespace strovex {

namespace {

inline bool Large(uint8_t a, uint8_t b) { return (a > b ? a - b : b - a) > 15; }

}  // namespace

void RawMotionMapPlanar420Portable(const uint8_t* src, const uint8_t* prev, uint8_t* map, int32_t width,
                                   int32_t height, int32_t pitch) {
  const ptrdiff_t rows = MotionMapRows(height), w = width, p = pitch;
  for (ptrdiff_t k = 0; k < rows; ++k, src += 2 * p, prev += 2 * p, map += w) {
    for (ptrdiff_t x = 0; x < w; ++x) {
      const bool u = Large(src[x], prev[x]);
      const bool c = Large(src[p + x], prev[p + x]);
      const bool l = Large(src[2 * p + x], prev[2 * p + x]);
      map[x] = (c || (u && l)) ? 1 : 0;
    }
  }
}

void RawMotionMapPacked422Portable(const uint8_t* src, const uint8_t* prev, uint8_t* map, int32_t width,
                                   int32_t height, int32_t pitch) {
  const ptrdiff_t rows = MotionMapRows(height), w = width, s = 2 * static_cast<ptrdiff_t>(pitch);
  // A pixel's line difference is large when its luma or its chroma byte is.
  auto large = [](const uint8_t* a, const uint8_t* b, ptrdiff_t x) {
    return Large(a[2 * x], b[2 * x]) || Large(a[2 * x + 1], b[2 * x + 1]);
  };
  for (ptrdiff_t k = 0; k < rows; ++k, src += 2 * s, prev += 2 * s, map += w) {
    for (ptrdiff_t x = 0; x < w; ++x) {
      const bool u = large(src, prev, x);
      const bool c = large(src + s, prev + s, x);
      const bool l = large(src + 2 * s, prev + 2 * s, x);
      map[x] = (c || (u && l)) ? 1 : 0;
    }
  }
}

void ErodeMotionMapPortable(const uint8_t* from, uint8_t* to, int32_t width, int32_t height) {
  const ptrdiff_t rows = MotionMapRows(height), w = width;
  if (rows < 3) return;
  memcpy(to, from, w);
  for (ptrdiff_t r = 1; r + 1 < rows; ++r) {
    const uint8_t* f = from + r * w;
    uint8_t* t = to + r * w;
    t[0] = f[0];
    for (ptrdiff_t c = 1; c + 1 < w; ++c) {
      const int n = (f[c] != 0) + (f[c - 1] != 0) + (f[c + 1] != 0) + (f[c - w] != 0) + (f[c + w] != 0);
      t[c] = n >= 4 ? 1 : 0;
    }
    if (w > 1) t[w - 1] = f[w - 1];
  }
  memcpy(to + (rows - 1) * w, from + (rows - 1) * w, w);
}

void DilateMotionMapPortable(const uint8_t* from, uint8_t* to, int32_t width, int32_t height) {
  const ptrdiff_t rows = MotionMapRows(height), w = width;
  if (rows < 3) return;
  memcpy(to + w, from + w, w);
  for (ptrdiff_t r = 2; r + 2 < rows; ++r) {
    const uint8_t* f = from + r * w;
    uint8_t* t = to + r * w;
    t[0] = f[0];
    for (ptrdiff_t c = 1; c + 1 < w; ++c) t[c] = (f[c] | f[c - 1] | f[c + 1] | f[c - w] | f[c + w]) != 0 ? 1 : 0;
    if (w > 1) t[w - 1] = f[w - 1];
  }
  memcpy(to + (rows - 2) * w, from + (rows - 2) * w, w);
}

namespace {

void* HeapAllocate(size_t bytes, size_t alignment) {
  return ::operator new(bytes, std::align_val_t(alignment), std::nothrow);
}
void HeapRelease(void* p, size_t alignment) { ::operator delete(p, std::align_val_t(alignment)); }

const ScratchAllocator kHeap = {HeapAllocate, HeapRelease};

}  // namespace

const ScratchAllocator& DefaultScratchAllocator() { return kHeap; }

bool BuildMotionMap(const MotionKernels& k, const uint8_t* src, const uint8_t* prev, uint8_t* map, int32_t width,
                    int32_t height, int32_t pitch, const ScratchAllocator& alloc) {
  k.raw(src, prev, map, width, height, pitch);
  if (MotionMapRows(height) < 3) return true;  // no row is filtered
  ScratchBuffer scratch(alloc, MotionMapBytes(width, height), k.alignment);
  if (scratch.get() == nullptr) return false;
  k.erode(map, scratch.get(), width, height);
  k.dilate(scratch.get(), map, width, height);
  return true;
}

}  // namespace strovex
