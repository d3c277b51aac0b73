#include "chroma/chroma.h"
#include "frame/simd_mmx.h"

namespace strovex {

namespace {

// Every reference line is the line below one rebuilt line and the line
// above the next, so the lines are walked down in columns and the halves of
// each reference line are taken once: one load per output group.

// Rebuilt lines to walk down before moving one column to the right.
const ptrdiff_t kTileLines = 8;

template <int G>
static inline void WalkColumn(const uint8_t* above, uint8_t* out, ptrdiff_t stride, ptrdiff_t count) {
  __m64 half_above[G];
  for (ptrdiff_t g = 0; g < G; ++g) half_above[g] = mmx::Half(mmx::LoadJoined(above + 8 * g));
  const uint8_t* below = above + 2 * stride;
  // Not unrolled on 32-bit x86: GCC unrolls the tile completely there and
  // then moves some loads through general registers and the stack.
#if !defined(__x86_64__) && !defined(_M_X64)
#pragma GCC unroll 1
#endif
  for (ptrdiff_t k = 0; k < count; ++k, below += 2 * stride, out += 2 * stride)
    for (ptrdiff_t g = 0; g < G; ++g) {
      const __m64 half_below = mmx::Half(mmx::Load(below + 8 * g));
      mmx::Store(out + 8 * g, _mm_add_pi8(half_above[g], half_below));
      half_above[g] = half_below;
    }
}

void ChromaAverageLinesMmx(const uint8_t* above, uint8_t* out, ptrdiff_t stride, ptrdiff_t count, ptrdiff_t n) {
  for (ptrdiff_t k0 = 0; k0 < count; k0 += kTileLines) {
    const ptrdiff_t lines = count - k0 < kTileLines ? count - k0 : kTileLines;
    const uint8_t* a = above + 2 * k0 * stride;
    uint8_t* o = out + 2 * k0 * stride;
    ptrdiff_t i = 0;
    for (; i + 16 <= n; i += 16) WalkColumn<2>(a + i, o + i, stride, lines);
    if (i + 8 <= n) WalkColumn<1>(a + i, o + i, stride, lines), i += 8;
    // A chroma pitch is a multiple of 4 on this path: the last block may be 4.
    if (i + 4 <= n)
      for (ptrdiff_t k = 0; k < lines; ++k)
        mmx::Store4(o + 2 * k * stride + i,
                    mmx::AverageHalves(mmx::Load4(a + 2 * k * stride + i), mmx::Load4(a + (2 * k + 2) * stride + i)));
  }
  _mm_empty();
}

// Packed422: the chroma terms are taken in the odd (chroma) bytes only, so
// the mixes have zero luma bytes and merge with the luma of dst by one OR.
// Reference line B of one group is line A of the next: walking a column
// down, its halves and quarters are taken once.
static inline __m64 ChromaHalf(__m64 v) { return _mm_and_si64(_mm_srli_pi16(v, 1), _mm_set1_pi16(0x7F00)); }
static inline __m64 ChromaQuarter(__m64 v) { return _mm_and_si64(_mm_srli_pi16(v, 2), _mm_set1_pi16(0x3F00)); }

// Groups of three lines to walk down before moving one column right.
const ptrdiff_t kTileGroups = 4;

static inline void MixColumn(const uint8_t* ref, uint8_t* out, ptrdiff_t stride, ptrdiff_t count) {
  const __m64 luma = _mm_set1_pi16(0x00FF);
  const __m64 a = mmx::LoadJoined(ref);
  __m64 a1 = ChromaHalf(a), a2 = ChromaQuarter(a);
  for (ptrdiff_t k = 0; k < count; ++k, ref += 4 * stride, out += 4 * stride) {
    const __m64 b = mmx::Load(ref + 4 * stride);
    const __m64 b2 = ChromaQuarter(b);
    // Subtracting a2 before adding b2 keeps every step inside 0..253.
    const __m64 v1 = _mm_adds_pu8(_mm_adds_pu8(a1, a2), b2);
    const __m64 v2 = _mm_adds_pu8(_mm_subs_pu8(v1, a2), b2);
    const __m64 v3 = _mm_adds_pu8(_mm_subs_pu8(v2, a2), b2);
    mmx::Store(out, _mm_or_si64(_mm_and_si64(luma, mmx::Load(out)), v1));
    mmx::Store(out + stride, _mm_or_si64(_mm_and_si64(luma, mmx::Load(out + stride)), v2));
    mmx::Store(out + 2 * stride, _mm_or_si64(_mm_and_si64(luma, mmx::Load(out + 2 * stride)), v3));
    a1 = ChromaHalf(b);
    a2 = b2;
  }
}

void ChromaMixLinesMmx(const uint8_t* ref, uint8_t* out, ptrdiff_t stride, ptrdiff_t count, ptrdiff_t n) {
  for (ptrdiff_t k0 = 0; k0 < count; k0 += kTileGroups) {
    const ptrdiff_t groups = count - k0 < kTileGroups ? count - k0 : kTileGroups;
    for (ptrdiff_t i = 0; i + 8 <= n; i += 8)
      MixColumn(ref + 4 * k0 * stride + i, out + 4 * k0 * stride + i, stride, groups);
  }
  _mm_empty();
}

}  // namespace

const ChromaKernels kChromaMmx = {ChromaAverageLinesMmx, ChromaMixLinesMmx};

}  // namespace strovex
