// Area-based deinterlacing: the SSE2 variants' pictures computed with AVX2.
// The column walk of the SSE2 kernels (see area_sse2.cpp) runs on columns
// two 16-byte groups wide, the comb scores of sixteen samples at a time;
// the first and last 16-byte group of a line keep their own rule, and a
// line with an odd number of inner groups ends with one 16-byte column.
// Every operation stays within 16-bit lanes, so each 128-bit half of a
// column computes exactly what an SSE2 column computes.
//
// Beyond the SSE2 walk: the kept lines between and around the tested lines
// are stored from the registers the walk loads them into (the driver copies
// only the other lines), and a tested line's output is written one step
// after its masks are taken, so that the branch on a group with something
// combed depends on scores finished a step earlier.
#include "area/area.h"
#include "area/area_columns.h"
#include "frame/simd_avx2.h"

namespace strovex {

namespace {

using avx2::Vec16;
using avx2::Vec32;

// Tested lines per tile: a column of a tile reads 2 * kTileLines + 3 lines,
// which stay in the first-level cache for the next column of the same cache
// lines.
const ptrdiff_t kTileLines = 32;

// The word masks of one group of a tested line (Planar420: the even and
// the odd bytes; Packed422: `even`, the luma bytes, and `odd` a copy).
template <typename W>
struct Masks {
  typename W::V even;
  typename W::V odd;
};

// The masks of tested line r at `line`, from lines r + 1 and r + 2, which
// it loads; moves the carried values on to line r + 2. The kept line r + 1
// goes to `out` + `stride` straight from its register.
template <bool kPacked, typename W>
static inline Masks<W> MaskStep(const uint8_t* line, ptrdiff_t stride, uint8_t* out, Carried<W>* even, Carried<W>* odd,
                                const Constants<W>& k, ptrdiff_t ahead) {
  const typename W::V r3 = W::Load(line + stride);
  const typename W::V r4 = W::Load(line + 2 * stride);
  // The column `ahead` bytes to the right: on wide lines the lines of a tile
  // are more streams than the processor fetches ahead by itself. `ahead`
  // keeps the address inside the line just loaded, so even a hint never
  // names a byte outside the caller's buffer.
  _mm_prefetch(reinterpret_cast<const char*>(line + stride + ahead), _MM_HINT_T0);
  _mm_prefetch(reinterpret_cast<const char*>(line + 2 * stride + ahead), _MM_HINT_T0);
  W::Store(out + stride, r3);
  Masks<W> m;
  m.even = Combed<false, W>(r3, r4, even, k);
  m.odd = kPacked ? m.even : Combed<true, W>(r3, r4, odd, k);
  return m;
}

// One inner column of `lines` tested lines, the first at `line`, with the
// kept lines around them. A line's output is written one step after its
// masks are taken, so that the branch on them does not wait for the
// scores.
template <bool kPacked, typename W>
static inline void WalkColumn(const uint8_t* line, ptrdiff_t stride, uint8_t* out, ptrdiff_t lines,
                              const Constants<W>& k, ptrdiff_t ahead) {
  const typename W::V r0 = W::Load(line - 2 * stride);
  const typename W::V r1 = W::Load(line - stride);
  const typename W::V r2 = W::Load(line);
  W::Store(out - stride, r1);
  Carried<W> even = Start<W>(EvenHalves<W>(r0), EvenHalves<W>(r1), EvenHalves<W>(r2), k.weight);
  Carried<W> odd = kPacked ? even : Start<W>(OddHalves<W>(r0), OddHalves<W>(r1), OddHalves<W>(r2), k.weight);
  Masks<W> m = MaskStep<kPacked, W>(line, stride, out, &even, &odd, k, ahead);
  for (ptrdiff_t j = 1; j < lines; ++j, line += 2 * stride, out += 2 * stride) {
    const Masks<W> next = MaskStep<kPacked, W>(line + 2 * stride, stride, out + 2 * stride, &even, &odd, k, ahead);
    OutputGroup<kPacked, W>(line, stride, out, m.even, m.odd);
    m = next;
  }
  OutputGroup<kPacked, W>(line, stride, out, m.even, m.odd);
}

// The first or last group of `lines` tested lines: always the average of
// the lines above and below, which are copied too.
static inline void AverageColumnAndKept(const uint8_t* line, ptrdiff_t stride, uint8_t* out, ptrdiff_t lines) {
  __m128i above = Vec16::Load(line - stride);
  Vec16::Store(out - stride, above);
  for (ptrdiff_t j = 0; j < lines; ++j, line += 2 * stride, out += 2 * stride) {
    const __m128i below = Vec16::Load(line + stride);
    Vec16::Store(out + stride, below);
    Vec16::Store(out, Vec16::AvgU8(above, below));
    above = below;
  }
}

template <bool kPacked>
void TestedLinesAvx2(const uint8_t* first, ptrdiff_t stride, uint8_t* out_first, ptrdiff_t n, ptrdiff_t lines,
                     int32_t comb_threshold, int32_t edge_weight) {
  const Constants<Vec32> k32 = MakeConstants<Vec32>(comb_threshold, edge_weight);
  const Constants<Vec16> k16 = MakeConstants<Vec16>(comb_threshold, edge_weight);
  for (ptrdiff_t j0 = 0; j0 < lines; j0 += kTileLines) {
    const ptrdiff_t count = lines - j0 < kTileLines ? lines - j0 : kTileLines;
    const uint8_t* line = first + 2 * j0 * stride;
    uint8_t* out = out_first + 2 * j0 * stride;
    AverageColumnAndKept(line, stride, out, count);
    EachStep<Vec32, 16>(16, n - 16, [&](auto w, ptrdiff_t i) {
      typedef decltype(w) S;
      // Four steps ahead, or the column itself where that would leave the
      // line.
      if constexpr (S::kBytes == 32)
        WalkColumn<kPacked, S>(line + i, stride, out + i, count, k32, i + 128 < n ? 128 : 0);
      else
        WalkColumn<kPacked, S>(line + i, stride, out + i, count, k16, 0);
    });
    AverageColumnAndKept(line + n - 16, stride, out + n - 16, count);
  }
}

}  // namespace

// The bottom line of an even rebuilt field bypasses the cache in
// Planar420, as on the SSE2 path.
const AreaBasedKernels kAreaBasedPlanar420Avx2 = {TestedLinesAvx2<false>, AverageLine<Vec32, false>,
                                                  AverageLine<Vec32, true>, true, true};
const AreaBasedKernels kAreaBasedPacked422Avx2 = {TestedLinesAvx2<true>, AverageLine<Vec32, false>,
                                                  AverageLine<Vec32, false>, true, true};

}  // namespace strovex
