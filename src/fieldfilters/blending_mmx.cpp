#include "fieldfilters/blending.h"
#include "frame/simd_mmx.h"

namespace strovex {

namespace {

// Every source line enters two output lines as a quarter (a/4, b/4) and one
// as a half (c/2). The lines are therefore walked down in columns, keeping
// the quarters and the half of the lines already read in registers: each
// output group costs one load instead of three.
//
// The bits a 16-bit shift moves across a byte boundary are masked off; the
// sum is at most 63 + 127 + 63, so the byte additions never carry.

// Columns of 8-byte groups walked side by side: two on x86-64; one on
// 32-bit x86, whose eight MMX registers cannot hold the state of two
// columns and the two masks.
#if defined(__x86_64__) || defined(_M_X64)
const ptrdiff_t kColumnGroups = 2;
#else
const ptrdiff_t kColumnGroups = 1;
#endif

// Lines to walk down before moving one column to the right: the lines of a
// tile stay in the first-level cache while its columns are walked.
const ptrdiff_t kTileLines = 32;

// A column of G groups of 8 bytes, for output lines y0 .. y1 - 1. Three
// lines a step: a quarter lives for three lines, so the registers rotate
// without moves.
template <int G>
static inline void WalkColumn(const uint8_t* src, uint8_t* dst, ptrdiff_t stride, ptrdiff_t y0, ptrdiff_t y1) {
  const uint8_t* in = src + (y0 - 1) * stride;
  __m64 q0[G], q1[G], h1[G];
  for (ptrdiff_t g = 0; g < G; ++g) {
    q0[g] = mmx::Quarter(mmx::LoadJoined(in + 8 * g));
    const __m64 here = mmx::LoadJoined(in + stride + 8 * g);
    q1[g] = mmx::Quarter(here);
    h1[g] = mmx::Half(here);
  }
  in += 2 * stride;
  uint8_t* out = dst + y0 * stride;
  ptrdiff_t y = y0;
  for (; y + 3 <= y1; y += 3, in += 3 * stride, out += 3 * stride) {
    for (ptrdiff_t g = 0; g < G; ++g) {
      const __m64 x2 = mmx::Load(in + 8 * g);
      const __m64 q2 = mmx::Quarter(x2);
      mmx::Store(out + 8 * g, _mm_add_pi8(_mm_add_pi8(q0[g], q2), h1[g]));
      const __m64 x3 = mmx::Load(in + stride + 8 * g);
      const __m64 q3 = mmx::Quarter(x3);
      mmx::Store(out + stride + 8 * g, _mm_add_pi8(_mm_add_pi8(q1[g], q3), mmx::Half(x2)));
      const __m64 x4 = mmx::Load(in + 2 * stride + 8 * g);
      const __m64 q4 = mmx::Quarter(x4);
      mmx::Store(out + 2 * stride + 8 * g, _mm_add_pi8(_mm_add_pi8(q2, q4), mmx::Half(x3)));
      h1[g] = mmx::Half(x4);
      q0[g] = q3;
      q1[g] = q4;
    }
  }
  for (; y < y1; ++y, in += stride, out += stride) {
    for (ptrdiff_t g = 0; g < G; ++g) {
      const __m64 x2 = mmx::Load(in + 8 * g);
      const __m64 q2 = mmx::Quarter(x2);
      mmx::Store(out + 8 * g, _mm_add_pi8(_mm_add_pi8(q0[g], q2), h1[g]));
      h1[g] = mmx::Half(x2);
      q0[g] = q1[g];
      q1[g] = q2;
    }
  }
}

// The last 4 bytes of a Planar420 chroma line, whose pitch is only a
// multiple of 4 on this path.
static inline void BlendLast4(const uint8_t* src, uint8_t* dst, ptrdiff_t stride, ptrdiff_t y0, ptrdiff_t y1) {
  for (ptrdiff_t y = y0; y < y1; ++y) {
    const uint8_t* c = src + y * stride;
    const __m64 sum =
        _mm_add_pi8(_mm_add_pi8(mmx::Quarter(mmx::Load4(c - stride)), mmx::Quarter(mmx::Load4(c + stride))),
                    mmx::Half(mmx::Load4(c)));
    mmx::Store4(dst + y * stride, sum);
  }
}

void BlendLinesQuartersMmx(const uint8_t* src, uint8_t* dst, ptrdiff_t lines, ptrdiff_t stride, ptrdiff_t n) {
  for (ptrdiff_t y0 = 1; y0 + 1 < lines; y0 += kTileLines) {
    const ptrdiff_t y1 = y0 + kTileLines < lines - 1 ? y0 + kTileLines : lines - 1;
    ptrdiff_t x = 0;
    for (; x + 8 * kColumnGroups <= n; x += 8 * kColumnGroups)
      WalkColumn<kColumnGroups>(src + x, dst + x, stride, y0, y1);
    if (x + 8 <= n) WalkColumn<1>(src + x, dst + x, stride, y0, y1), x += 8;
    if (x + 4 <= n) BlendLast4(src + x, dst + x, stride, y0, y1);
  }
  _mm_empty();
}

}  // namespace

const BlendKernels kBlendMmx = {BlendLinesQuartersMmx, BlendLinesQuartersMmx};

}  // namespace strovex
