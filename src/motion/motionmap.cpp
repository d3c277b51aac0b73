// The motion map: the portable raw tests and filters, and the builder that
// runs a path's raw test, erosion and dilation.
#include <string.h>

#include "motion/motion.h"

namespace strovex {

namespace {

inline bool Large(uint8_t a, uint8_t b) { return (a > b ? a - b : b - a) > 15; }

}  // namespace

void RawMotionMapPlanar420Portable(const uint8_t* src, const uint8_t* prev, uint8_t* map, int32_t width, int32_t height,
                                   int32_t pitch) {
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

void RawMotionMapPacked422Portable(const uint8_t* src, const uint8_t* prev, uint8_t* map, int32_t width, int32_t height,
                                   int32_t pitch) {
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

namespace {

// Each filtered column counts the set flags of its cross: erosion needs 4 of
// the 5, dilation any. Columns 0 and width-1 keep their flags.
template <bool kErode>
void FilterRowsPortable(const uint8_t* from, uint8_t* to, int32_t width, ptrdiff_t first, ptrdiff_t last) {
  const ptrdiff_t w = width;
  for (ptrdiff_t r = first; r <= last; ++r) {
    const uint8_t* f = from + r * w;
    uint8_t* t = to + r * w;
    t[0] = f[0];
    for (ptrdiff_t c = 1; c + 1 < w; ++c) {
      const int n = (f[c] != 0) + (f[c - 1] != 0) + (f[c + 1] != 0) + (f[c - w] != 0) + (f[c + w] != 0);
      t[c] = (kErode ? n >= 4 : n >= 1) ? 1 : 0;
    }
    if (w > 1) t[w - 1] = f[w - 1];
  }
}

}  // namespace

void ErodeRowsPortable(const uint8_t* from, uint8_t* to, int32_t width, ptrdiff_t first, ptrdiff_t last) {
  FilterRowsPortable<true>(from, to, width, first, last);
}

void DilateRowsPortable(const uint8_t* from, uint8_t* to, int32_t width, ptrdiff_t first, ptrdiff_t last) {
  FilterRowsPortable<false>(from, to, width, first, last);
}

// A few rows at a time: the raw rows, then every row that can be eroded
// (it needs the raw rows around it) and every row that can be dilated (the
// eroded rows around it), so the rows in use stay in the cache. Dilating a
// row in place is safe once no erosion still to come reads it.
void BuildMotionMap(const MotionKernels& k, Layout layout, const uint8_t* src, const uint8_t* prev, uint8_t* map,
                    uint8_t* scratch, int32_t width, int32_t height, int32_t pitch) {
  const ptrdiff_t rows = MotionMapRows(height), w = width;
  if (rows < 3) {
    k.raw(src, prev, map, width, height, pitch);
    return;
  }
  const ptrdiff_t two_lines = (layout == Layout::Planar420 ? 2 : 4) * static_cast<ptrdiff_t>(pitch);
  const ptrdiff_t kChunk = 4;
  ptrdiff_t eroded = 1, dilated = 2;  // the next row of each
  for (ptrdiff_t r = 0; r < rows; r += kChunk) {
    const ptrdiff_t n = rows - r < kChunk ? rows - r : kChunk;
    k.raw(src + r * two_lines, prev + r * two_lines, map + r * w, width, static_cast<int32_t>(2 * n + 2), pitch);
    const ptrdiff_t erode_last = (r + n - 2 < rows - 2) ? r + n - 2 : rows - 2;
    if (erode_last >= eroded) {
      k.erode_rows(map, scratch, width, eroded, erode_last);
      eroded = erode_last + 1;
    }
    const ptrdiff_t dilate_last = (eroded - 2 < rows - 3) ? eroded - 2 : rows - 3;
    if (dilate_last >= dilated) {
      k.dilate_rows(scratch, map, width, dilated, dilate_last);
      dilated = dilate_last + 1;
    }
  }
  memcpy(map + w, scratch + w, w);
  memcpy(map + (rows - 2) * w, scratch + (rows - 2) * w, w);
}

}  // namespace strovex
