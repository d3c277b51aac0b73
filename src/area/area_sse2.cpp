// Area-based deinterlacing, SSE2 variants: 16-byte groups, comb scores of
// eight samples at a time in 16-bit lanes, averages rounded up.
//
// The tested lines are walked down in columns, one group wide and a tile of
// lines high. Each source line enters the scores of two tested lines, so a
// column carries from one tested line to the next the halved samples of
// the last line read, the difference to the line above it and the halved
// score of the line between: every source line is widened once and every
// score computed once. The comb mask of a group stays in a register and the
// group's output pixels are written at once: `dst` never overlaps `src`, so
// writing a line before the scores below it are taken changes nothing.
#include "area/area.h"
#include "area/area_columns.h"
#include "frame/simd_sse2.h"

namespace strovex {

using sse2::Vec16;

namespace {

// Tested lines per tile: a column of a tile reads 2 * kTileLines + 3 lines,
// which stay in the first-level cache for the next three columns of the
// same cache lines.
const ptrdiff_t kTileLines = 32;

// One tested line of an inner group column: line r at `line`.
template <bool kPacked>
static inline void WalkStep(const uint8_t* line, ptrdiff_t stride, uint8_t* out, Carried<Vec16>* even,
                            Carried<Vec16>* odd, const Constants<Vec16>& k) {
  const __m128i r3 = Vec16::Load(line + stride);
  const __m128i r4 = Vec16::Load(line + 2 * stride);
  const __m128i m_even = Combed<false, Vec16>(r3, r4, even, k);
  const __m128i m_odd = kPacked ? m_even : Combed<true, Vec16>(r3, r4, odd, k);
  OutputGroup<kPacked, Vec16>(line, stride, out, m_even, m_odd);
}

// One inner group column of `lines` tested lines, the first at `line`, two
// tested lines a step (fewer register moves for the carried values).
template <bool kPacked>
static inline void WalkColumn(const uint8_t* line, ptrdiff_t stride, uint8_t* out, ptrdiff_t lines,
                              const Constants<Vec16>& k) {
  const __m128i r0 = Vec16::Load(line - 2 * stride);
  const __m128i r1 = Vec16::Load(line - stride);
  const __m128i r2 = Vec16::Load(line);
  Carried<Vec16> even = Start<Vec16>(EvenHalves<Vec16>(r0), EvenHalves<Vec16>(r1), EvenHalves<Vec16>(r2), k.weight);
  Carried<Vec16> odd =
      kPacked ? even : Start<Vec16>(OddHalves<Vec16>(r0), OddHalves<Vec16>(r1), OddHalves<Vec16>(r2), k.weight);
  ptrdiff_t j = 0;
  for (; j + 2 <= lines; j += 2, line += 4 * stride, out += 4 * stride) {
    WalkStep<kPacked>(line, stride, out, &even, &odd, k);
    WalkStep<kPacked>(line + 2 * stride, stride, out + 2 * stride, &even, &odd, k);
  }
  if (j < lines) WalkStep<kPacked>(line, stride, out, &even, &odd, k);
}

// The first or last group of `lines` tested lines: always the average of
// the lines above and below.
static inline void AverageColumn(const uint8_t* line, ptrdiff_t stride, uint8_t* out, ptrdiff_t lines) {
  for (ptrdiff_t j = 0; j < lines; ++j, line += 2 * stride, out += 2 * stride)
    Vec16::Store(out, AverageCeil<Vec16>(Vec16::Load(line - stride), Vec16::Load(line + stride)));
}

// The output pixels of all tested lines, written straight into `out_first`
// (the mask of a group never leaves its register).
template <bool kPacked>
void TestedLinesSse2(const uint8_t* first, ptrdiff_t stride, uint8_t* out_first, ptrdiff_t n, ptrdiff_t lines,
                     int32_t comb_threshold, int32_t edge_weight) {
  const Constants<Vec16> k = MakeConstants<Vec16>(comb_threshold, edge_weight);
  for (ptrdiff_t j0 = 0; j0 < lines; j0 += kTileLines) {
    const ptrdiff_t count = lines - j0 < kTileLines ? lines - j0 : kTileLines;
    const uint8_t* line = first + 2 * j0 * stride;
    uint8_t* out = out_first + 2 * j0 * stride;
    AverageColumn(line, stride, out, count);
    EachStep<Vec16, 16>(16, n - 16,
                        [&](auto, ptrdiff_t i) { WalkColumn<kPacked>(line + i, stride, out + i, count, k); });
    AverageColumn(line + n - 16, stride, out + n - 16, count);
  }
}

}  // namespace

// The bottom line of an even rebuilt field bypasses the cache in Planar420:
// it is the call's last line, and the call does not read it again. Being one
// line of the picture, it costs the same either way: with `top_field` 0,
// plain stores here measured 59-60 us per 720x576 picture against 60-61 us
// streamed, 322-337 us against 324-336 us at 1920x1080 (median of 10 runs
// each, the two builds alternated). The motion-adaptive output is another
// matter: streamed, it ran at about half speed (motion_sse2.cpp).
const AreaBasedKernels kAreaBasedPlanar420Sse2 = {TestedLinesSse2<false>, AverageLine<Vec16, false>,
                                                  AverageLine<Vec16, true>, true, false};
const AreaBasedKernels kAreaBasedPacked422Sse2 = {TestedLinesSse2<true>, AverageLine<Vec16, false>,
                                                  AverageLine<Vec16, false>, true, false};

}  // namespace strovex
