// The motion map on the SSE2 path: 16 bytes per step, flags 0x00/0xFF.
#include <string.h>

#include "frame/simd_sse2.h"
#include "motion/motion.h"
#include "motion/motionmap_filters.h"

namespace strovex {

using sse2::Vec16;

namespace {

// |a - b| - 15, saturated: nonzero exactly where the difference is 16 or
// more.
static inline __m128i Excess(const uint8_t* a, const uint8_t* b) {
  return Vec16::SubsU8(AbsDiff<Vec16>(Vec16::Load(a), Vec16::Load(b)), Vec16::Set8(15));
}

// Walks one 16-byte column down the rows: row k moves where line 2k + 1
// is large, or lines 2k and 2k + 2 both are (the smaller of two excesses
// is nonzero when both are). Line 2k + 2 is line 2k of the next row, so
// each line is compared once. `out(k, moving)` stores the nonzero lanes.
template <typename Out>
static inline void MovingColumn(const uint8_t* s, const uint8_t* p, ptrdiff_t stride, ptrdiff_t rows, Out out) {
  __m128i u = Excess(s, p);
  for (ptrdiff_t k = 0; k < rows; ++k) {
    s += 2 * stride;
    p += 2 * stride;
    const __m128i c = Excess(s - stride, p - stride), l = Excess(s, p);
    out(k, Vec16::MaxU8(c, Vec16::MinU8(u, l)));
    u = l;
  }
}

}  // namespace

void RawMotionMapPlanar420Sse2(const uint8_t* src, const uint8_t* prev, uint8_t* map, int32_t width, int32_t height,
                               int32_t pitch) {
  const ptrdiff_t rows = MotionMapRows(height), w = width;
  for (ptrdiff_t x = 0; x < w; x += 16)
    MovingColumn(src + x, prev + x, pitch, rows, [&](ptrdiff_t k, __m128i m) {
      Vec16::Store(map + k * w + x, Vec16::CmpEq8(Vec16::CmpEq8(m, Vec16::Zero()), Vec16::Zero()));
    });
}

void RawMotionMapPacked422Sse2(const uint8_t* src, const uint8_t* prev, uint8_t* map, int32_t width, int32_t height,
                               int32_t pitch) {
  const ptrdiff_t rows = MotionMapRows(height), w = width;
  for (ptrdiff_t x = 0; x < w; x += 8)
    MovingColumn(src + 2 * x, prev + 2 * x, 2 * static_cast<ptrdiff_t>(pitch), rows, [&](ptrdiff_t k, __m128i m) {
      // A pixel moves when its luma or its chroma byte does; 0xFFFF words
      // narrow to 0xFF.
      const __m128i words = Vec16::CmpEq16(Vec16::CmpEq16(m, Vec16::Zero()), Vec16::Zero());
      sse2::Vec8::Store(map + k * w + x, Vec16::PackS16(words, words));
    });
}

void ErodeRowsSse2(const uint8_t* from, uint8_t* to, int32_t width, ptrdiff_t first, ptrdiff_t last) {
  FilterRows<true, false, Vec16>(from, to, width, first, last);
}

void DilateRowsSse2(const uint8_t* from, uint8_t* to, int32_t width, ptrdiff_t first, ptrdiff_t last) {
  FilterRows<false, false, Vec16>(from, to, width, first, last);
}

}  // namespace strovex
