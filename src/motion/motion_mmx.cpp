// Motion-adaptive interpolation on the MMX path: 8 bytes per step, every
// choice made with byte masks.
#include <string.h>

#include "frame/simd_mmx.h"
#include "motion/motion.h"

namespace strovex {

namespace {

// The edge-directed median of 8 lanes at `a` (line above) and `b` (line
// below); neighbours of the same kind are `s` bytes apart. In Packed422
// the vertical difference of the chroma lanes is cleared, so that they
// always keep the vertical pair.
template <bool kPacked>
static inline __m64 EdgeDirectedMedian(const uint8_t* a, const uint8_t* b, ptrdiff_t s) {
  const __m64 a0 = mmx::Load(a), b0 = mmx::Load(b);
  __m64 best_d = mmx::AbsDiff(a0, b0);
  if (kPacked) best_d = _mm_and_si64(best_d, _mm_set1_pi16(0x00FF));
  __m64 best_a = mmx::AverageHalves(a0, b0);
  const ptrdiff_t order[4] = {-1, 1, -2, 2};  // ties keep the earlier direction
  for (ptrdiff_t k : order) {
    const __m64 ak = mmx::Load(a + k * s), bk = mmx::Load(b - k * s);
    // (best - d)+ is zero where the current choice stays; best minus it is
    // the smaller difference.
    const __m64 over = _mm_subs_pu8(best_d, mmx::AbsDiff(ak, bk));
    const __m64 keep = _mm_cmpeq_pi8(over, _mm_setzero_si64());
    best_d = _mm_sub_pi8(best_d, over);
    best_a = mmx::Select(keep, best_a, mmx::AverageHalves(ak, bk));
  }
  return mmx::MinU8(mmx::MaxU8(best_a, mmx::MinU8(a0, b0)), mmx::MaxU8(a0, b0));
}

// The first or last n bytes of a line: the average of the lines around.
static inline void AverageBorder(const uint8_t* a, const uint8_t* b, uint8_t* out, ptrdiff_t n) {
  for (ptrdiff_t i = 0; i < n; i += 8) mmx::Store(out + i, mmx::AverageHalves(mmx::Load(a + i), mmx::Load(b + i)));
}

// Calls `group(x)` for every 8-byte group of map bytes `begin` to `end`
// (a multiple of 8 apart) that holds a moving lane.
template <typename Group>
static inline void ForMovingGroups(const uint8_t* map, ptrdiff_t begin, ptrdiff_t end, Group group) {
  ptrdiff_t x = begin;
  for (; x + 32 <= end; x += 32) {
    if (!mmx::AnyByteSet(map + x, 32)) continue;
    for (ptrdiff_t g = x; g < x + 32; g += 8)
      if (mmx::AnyByteSet(map + g, 8)) group(g);
  }
  for (; x < end; x += 8)
    if (mmx::AnyByteSet(map + x, 8)) group(x);
}

// Both lines weave the middle first, copying the own line's bytes, and then
// write again only the groups that hold a moving lane, with the median
// selected by the map in the moving lanes and the own byte in the others.
// `out` overlaps none of the lines read, so every byte ends as if each
// group were written once.
void MotionLinePlanar420Mmx(const uint8_t* above, const uint8_t* own, const uint8_t* below, const uint8_t* map,
                            uint8_t* out, int32_t width) {
  const ptrdiff_t w = width;
  memcpy(out + 8, own + 8, static_cast<size_t>(w - 16));
  AverageBorder(above, below, out, 8);
  ForMovingGroups(map, 8, w - 8, [&](ptrdiff_t x) {
    mmx::Store(out + x,
               mmx::Select(mmx::Load(map + x), EdgeDirectedMedian<false>(above + x, below + x, 1), mmx::Load(own + x)));
  });
  AverageBorder(above + w - 8, below + w - 8, out + w - 8, 8);
  _mm_empty();
}

void MotionLinePacked422Mmx(const uint8_t* above, const uint8_t* own, const uint8_t* below, const uint8_t* map,
                            uint8_t* out, int32_t width) {
  const ptrdiff_t w = width, n = 2 * w;
  memcpy(out + 16, own + 16, static_cast<size_t>(n - 32));
  AverageBorder(above, below, out, 16);
  // Map byte x covers bytes 2x and 2x + 1 of the line.
  ForMovingGroups(map, 8, w - 8, [&](ptrdiff_t x) {
    const ptrdiff_t i = 2 * x;
    const __m64 m = mmx::Load(map + x);
    mmx::Store(out + i, mmx::Select(_mm_unpacklo_pi8(m, m), EdgeDirectedMedian<true>(above + i, below + i, 2),
                                    mmx::Load(own + i)));
    mmx::Store(out + i + 8,
               mmx::Select(_mm_unpackhi_pi8(m, m), EdgeDirectedMedian<true>(above + i + 8, below + i + 8, 2),
                           mmx::Load(own + i + 8)));
  });
  AverageBorder(above + n - 16, below + n - 16, out + n - 16, 16);
  _mm_empty();
}

}  // namespace

// The planar map is 16-byte aligned, the packed one an ordinary block.
const MotionKernels kMotionPlanar420Mmx = {16,           false,         RawMotionMapPlanar420Mmx,
                                           ErodeRowsMmx, DilateRowsMmx, MotionLinePlanar420Mmx};
const MotionKernels kMotionPacked422Mmx = {alignof(max_align_t), false,         RawMotionMapPacked422Mmx,
                                           ErodeRowsMmx,         DilateRowsMmx, MotionLinePacked422Mmx};

}  // namespace strovex
