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
#include "frame/simd_avx2.h"

namespace strovex {

namespace {

using avx2::Vec16;
using avx2::Vec32;

// Tested lines per tile: a column of a tile reads 2 * kTileLines + 3 lines,
// which stay in the first-level cache for the next column of the same cache
// lines.
const ptrdiff_t kTileLines = 32;

template <typename W>
struct Constants {
  typename W::V weight;     // edge_weight in 16-bit lanes
  typename W::V threshold;  // comb_threshold in 16-bit lanes
};

// (v & 0xFF) >> 1 and (v >> 8) >> 1 in every 16-bit lane.
template <typename W>
static inline typename W::V EvenHalves(typename W::V v) {
  return W::template Srli16<9>(W::template Slli16<8>(v));
}
template <typename W>
static inline typename W::V OddHalves(typename W::V v) {
  return W::template Srli16<9>(v);
}

// The comb score (a - b) * (c - b) - P(c - a) from u = a - b and v = c - b,
// modulo 2^16: P(t) = ((t * t * edge_weight) mod 2^16) >> 5.
template <typename W>
static inline typename W::V Score(typename W::V u, typename W::V v, typename W::V weight) {
  const typename W::V t = W::Sub16(v, u);
  const typename W::V edge = W::template Srli16<5>(W::Mullo16(W::Mullo16(t, t), weight));
  return W::Sub16(W::Mullo16(u, v), edge);
}

// What a column carries for one set of lanes from a tested line r to r + 2.
template <typename W>
struct Carried {
  typename W::V x;     // halved samples of line r
  typename W::V up;    // x(r - 1) - x(r)
  typename W::V half;  // halved score of line r - 1
};

template <typename W>
static inline Carried<W> Start(typename W::V x0, typename W::V x1, typename W::V x2, typename W::V weight) {
  Carried<W> c;
  c.x = x2;
  c.up = W::Sub16(x1, x2);
  c.half = W::template Srai16<1>(Score<W>(W::Sub16(x0, x1), W::Sub16(x2, x1), weight));
  return c;
}

// All-ones in the lanes of tested line r whose smoothed score exceeds the
// threshold, from lines r + 1 and r + 2; moves `c` on to line r + 2.
template <bool kOdd, typename W>
static inline typename W::V Combed(typename W::V r3, typename W::V r4, Carried<W>* c, const Constants<W>& k) {
  const typename W::V x3 = kOdd ? OddHalves<W>(r3) : EvenHalves<W>(r3);
  const typename W::V down = W::Sub16(x3, c->x);
  const typename W::V partial = W::Add16(Score<W>(c->up, down, k.weight), c->half);
  c->x = kOdd ? OddHalves<W>(r4) : EvenHalves<W>(r4);
  c->up = W::Sub16(x3, c->x);
  c->half = W::template Srai16<1>(Score<W>(down, c->up, k.weight));
  return W::CmpGt16(W::Add16(partial, c->half), k.threshold);
}

// The direction search at a group of a tested line (order +1, -1, -2, +2;
// a direction wins where it lowers the best cost by 1 to 127, the best
// cost follows the minimum), bounded by the bytes above and below.
template <bool kPacked, typename W>
static inline typename W::V Interpolate(const uint8_t* above, const uint8_t* below, typename W::V allowed) {
  const ptrdiff_t step = kPacked ? 2 : 1;
  const typename W::V a = W::Load(above);
  const typename W::V b = W::Load(below);
  typename W::V best = AbsDiff<W>(a, b);
  typename W::V avg = W::AvgU8(a, b);
  static const int kOrder[4] = {1, -1, -2, 2};
  for (int d : kOrder) {
    const typename W::V shifted_above = W::Load(above - d * step);
    const typename W::V shifted_below = W::Load(below + d * step);
    const typename W::V cost = AbsDiff<W>(shifted_above, shifted_below);
    const typename W::V wins = W::And(W::CmpGt8(W::SubsU8(best, cost), W::Zero()), allowed);
    avg = W::Blend(wins, W::AvgU8(shifted_above, shifted_below), avg);
    best = W::MinU8(best, cost);
  }
  return W::MaxU8(W::MinU8(a, b), W::MinU8(W::MaxU8(a, b), avg));
}

// The output of a group with something combed, from its word masks (see
// area_sse2.cpp). Kept out of line so that the walk keeps its carried
// values in registers.
template <bool kPacked, typename W>
__attribute__((noinline)) void OutputCombedGroup(const uint8_t* line, ptrdiff_t stride, uint8_t* out,
                                                 typename W::V even, typename W::V odd) {
  const typename W::V low = W::Set16(0x00FF);
  const typename W::V m = kPacked
                              ? W::Or(W::template Srli16<8>(even),
                                      W::AndNot(W::CmpEq32(even, W::Zero()), W::Set16(static_cast<int16_t>(0xFF00))))
                              : W::Or(W::template Srli16<8>(even), W::template Slli16<8>(odd));
  const typename W::V allowed = kPacked ? low : W::Set8(-1);
  W::Store(out, W::Blend(m, Interpolate<kPacked, W>(line - stride, line + stride, allowed), W::Load(line)));
}

template <bool kPacked, typename W>
static inline void OutputGroup(const uint8_t* line, ptrdiff_t stride, uint8_t* out, typename W::V even,
                               typename W::V odd) {
  if (!W::AnyMask(kPacked ? even : W::Or(even, odd)))
    W::Store(out, W::Load(line));
  else
    OutputCombedGroup<kPacked, W>(line, stride, out, even, odd);
}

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
static inline void AverageColumn(const uint8_t* line, ptrdiff_t stride, uint8_t* out, ptrdiff_t lines) {
  __m128i above = Vec16::Load(line - stride);
  Vec16::Store(out - stride, above);
  for (ptrdiff_t j = 0; j < lines; ++j, line += 2 * stride, out += 2 * stride) {
    const __m128i below = Vec16::Load(line + stride);
    Vec16::Store(out + stride, below);
    Vec16::Store(out, Vec16::AvgU8(above, below));
    above = below;
  }
}

template <typename W>
static inline Constants<W> MakeConstants(int32_t comb_threshold, int32_t edge_weight) {
  Constants<W> k;
  k.weight = W::Set16(static_cast<int16_t>(edge_weight));
  k.threshold = W::Set16(static_cast<int16_t>(comb_threshold));
  return k;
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
    AverageColumn(line, stride, out, count);
    ptrdiff_t i = 16;
    // Four steps ahead, or the column itself where that would leave the line.
    for (; i + 48 <= n; i += 32)
      WalkColumn<kPacked, Vec32>(line + i, stride, out + i, count, k32, i + 128 < n ? 128 : 0);
    if (i + 32 <= n) WalkColumn<kPacked, Vec16>(line + i, stride, out + i, count, k16, 0);
    AverageColumn(line + n - 16, stride, out + n - 16, count);
  }
}

// The path's average of two lines of `n` bytes (a multiple of 16).
template <bool kStream>
void AverageLineAvx2(const uint8_t* a, const uint8_t* b, uint8_t* out, ptrdiff_t n) {
  ptrdiff_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i v = Vec32::AvgU8(Vec32::Load(a + i), Vec32::Load(b + i));
    if (kStream && (reinterpret_cast<uintptr_t>(out + i) & 31) == 0)
      _mm256_stream_si256(reinterpret_cast<__m256i*>(out + i), v);
    else
      Vec32::Store(out + i, v);
  }
  if (i < n) {
    const __m128i v = Vec16::AvgU8(Vec16::Load(a + i), Vec16::Load(b + i));
    if (kStream && (reinterpret_cast<uintptr_t>(out + i) & 15) == 0)
      _mm_stream_si128(reinterpret_cast<__m128i*>(out + i), v);
    else
      Vec16::Store(out + i, v);
  }
  if (kStream) _mm_sfence();
}

}  // namespace

// The bottom line of an even rebuilt field bypasses the cache in
// Planar420, as on the SSE2 path.
const AreaBasedKernels kAreaBasedPlanar420Avx2 = {TestedLinesAvx2<false>, AverageLineAvx2<false>, AverageLineAvx2<true>,
                                                  true, true};
const AreaBasedKernels kAreaBasedPacked422Avx2 = {TestedLinesAvx2<true>, AverageLineAvx2<false>, AverageLineAvx2<false>,
                                                  true, true};

}  // namespace strovex
