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
#include "frame/simd_sse2.h"

namespace strovex {

using sse2::Vec16;

namespace {

// Non-temporal store where the destination allows it (16-byte aligned),
// otherwise a plain unaligned store. Callers that use it end with
// _mm_sfence().
inline void StoreStream(uint8_t* p, __m128i v) {
  if ((reinterpret_cast<uintptr_t>(p) & 15) == 0)
    _mm_stream_si128(reinterpret_cast<__m128i*>(p), v);
  else
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Tested lines per tile: a column of a tile reads 2 * kTileLines + 3 lines,
// which stay in the first-level cache for the next three columns of the
// same cache lines.
const ptrdiff_t kTileLines = 32;

// The constants of a walk, built once per call.
struct Constants {
  __m128i weight;     // edge_weight in 16-bit lanes
  __m128i threshold;  // comb_threshold in 16-bit lanes
};

// (v & 0xFF) >> 1 in every 16-bit lane, without a mask constant.
static inline __m128i EvenHalves(__m128i v) { return _mm_srli_epi16(_mm_slli_epi16(v, 8), 9); }
static inline __m128i OddHalves(__m128i v) { return _mm_srli_epi16(v, 9); }

// The comb score (a - b) * (c - b) - P(c - a) of a sample b between a and
// c, from u = a - b and v = c - b (c - a = v - u), all modulo 2^16 as the
// path computes it: P(t) = ((t * t * edge_weight) mod 2^16) >> 5. Negating
// both u and v changes neither the product nor the square, so
// Score(-u, -v) is the same score.
static inline __m128i Score(__m128i u, __m128i v, __m128i weight) {
  const __m128i t = _mm_sub_epi16(v, u);
  const __m128i edge = _mm_srli_epi16(_mm_mullo_epi16(_mm_mullo_epi16(t, t), weight), 5);
  return _mm_sub_epi16(_mm_mullo_epi16(u, v), edge);
}

// What a column carries for one set of lanes from a tested line r to r + 2.
struct Carried {
  __m128i x;     // halved samples of line r
  __m128i up;    // x(r - 1) - x(r)
  __m128i half;  // halved score of line r - 1
};

// Starts a column at tested line r from the halved samples of lines r - 2,
// r - 1 and r.
static inline Carried Start(__m128i x0, __m128i x1, __m128i x2, __m128i weight) {
  Carried c;
  c.x = x2;
  c.up = _mm_sub_epi16(x1, x2);
  c.half = _mm_srai_epi16(Score(_mm_sub_epi16(x0, x1), _mm_sub_epi16(x2, x1), weight), 1);
  return c;
}

// All-ones in the lanes of tested line r whose smoothed score
// s(r) + s(r - 1) / 2 + s(r + 1) / 2 exceeds the threshold (the halves
// each an arithmetic shift, the sums modulo 2^16, the comparison signed),
// from lines r + 1 and r + 2 (the odd or the even bytes); moves `c` on to
// line r + 2. With down = x(r + 1) - x(r) and up2 = x(r + 1) - x(r + 2):
// s(r) = Score(up, down) and s(r + 1) = Score(-down, -up2).
template <bool kOdd>
static inline __m128i Combed(__m128i r3, __m128i r4, Carried* c, const Constants& k) {
  const __m128i x3 = kOdd ? OddHalves(r3) : EvenHalves(r3);
  const __m128i down = _mm_sub_epi16(x3, c->x);
  const __m128i partial = _mm_add_epi16(Score(c->up, down, k.weight), c->half);
  c->x = kOdd ? OddHalves(r4) : EvenHalves(r4);
  c->up = _mm_sub_epi16(x3, c->x);
  c->half = _mm_srai_epi16(Score(down, c->up, k.weight), 1);
  return _mm_cmpgt_epi16(_mm_add_epi16(partial, c->half), k.threshold);
}

// The direction search at a group of a tested line: `above` and `below`
// point at the group on the lines around it, `step` bytes from sample to
// sample, `allowed` the bytes that may take a direction. A direction d
// (above at x - d, below at x + d; order +1, -1, -2, +2) wins where it
// lowers the best cost by 1 to 127; the best cost follows the minimum
// in every byte. The result is bounded by the bytes above and below.
template <bool kPacked>
static inline __m128i Interpolate(const uint8_t* above, const uint8_t* below, __m128i allowed) {
  const ptrdiff_t step = kPacked ? 2 : 1;
  const __m128i a = Vec16::Load(above);
  const __m128i b = Vec16::Load(below);
  __m128i best = AbsDiff<Vec16>(a, b);
  __m128i avg = AverageCeil<Vec16>(a, b);
  static const int kOrder[4] = {1, -1, -2, 2};
  for (int d : kOrder) {
    const __m128i shifted_above = Vec16::Load(above - d * step);
    const __m128i shifted_below = Vec16::Load(below + d * step);
    const __m128i cost = AbsDiff<Vec16>(shifted_above, shifted_below);
    const __m128i wins = _mm_and_si128(_mm_cmpgt_epi8(_mm_subs_epu8(best, cost), _mm_setzero_si128()), allowed);
    avg = Select<Vec16>(wins, AverageCeil<Vec16>(shifted_above, shifted_below), avg);
    best = _mm_min_epu8(best, cost);
  }
  return _mm_max_epu8(_mm_min_epu8(a, b), _mm_min_epu8(_mm_max_epu8(a, b), avg));
}

// The output of a group of a tested line with something combed, from its
// word masks: in Planar420 `even` and `odd` cover the even and odd bytes;
// in Packed422 `even` covers the luma bytes and the chroma bytes follow the
// OR of their pair's two luma masks (a 32-bit lane holds a pair); only luma
// bytes take part in the direction search. Kept out of line: the column
// walk then keeps its carried values in registers.
template <bool kPacked>
__attribute__((noinline)) void OutputCombedGroup(const uint8_t* line, ptrdiff_t stride, uint8_t* out, __m128i even,
                                                 __m128i odd) {
  const __m128i low = _mm_set1_epi16(0x00FF);
  const __m128i m =
      kPacked ? _mm_or_si128(_mm_srli_epi16(even, 8), _mm_andnot_si128(_mm_cmpeq_epi32(even, _mm_setzero_si128()),
                                                                       _mm_set1_epi16(static_cast<int16_t>(0xFF00))))
              : _mm_or_si128(_mm_srli_epi16(even, 8), _mm_slli_epi16(odd, 8));
  const __m128i allowed = kPacked ? low : _mm_set1_epi8(-1);
  Vec16::Store(out, Select<Vec16>(m, Interpolate<kPacked>(line - stride, line + stride, allowed), Vec16::Load(line)));
}

// A group with nothing combed is the source; skipping its search saves most
// of the work on typical pictures.
template <bool kPacked>
static inline void OutputGroup(const uint8_t* line, ptrdiff_t stride, uint8_t* out, __m128i even, __m128i odd) {
  if (_mm_movemask_epi8(kPacked ? even : _mm_or_si128(even, odd)) == 0)
    Vec16::Store(out, Vec16::Load(line));
  else
    OutputCombedGroup<kPacked>(line, stride, out, even, odd);
}

// One tested line of an inner group column: line r at `line`.
template <bool kPacked>
static inline void WalkStep(const uint8_t* line, ptrdiff_t stride, uint8_t* out, Carried* even, Carried* odd,
                            const Constants& k) {
  const __m128i r3 = Vec16::Load(line + stride);
  const __m128i r4 = Vec16::Load(line + 2 * stride);
  const __m128i m_even = Combed<false>(r3, r4, even, k);
  const __m128i m_odd = kPacked ? m_even : Combed<true>(r3, r4, odd, k);
  OutputGroup<kPacked>(line, stride, out, m_even, m_odd);
}

// One inner group column of `lines` tested lines, the first at `line`, two
// tested lines a step (fewer register moves for the carried values).
template <bool kPacked>
static inline void WalkColumn(const uint8_t* line, ptrdiff_t stride, uint8_t* out, ptrdiff_t lines,
                              const Constants& k) {
  const __m128i r0 = Vec16::Load(line - 2 * stride);
  const __m128i r1 = Vec16::Load(line - stride);
  const __m128i r2 = Vec16::Load(line);
  Carried even = Start(EvenHalves(r0), EvenHalves(r1), EvenHalves(r2), k.weight);
  Carried odd = kPacked ? even : Start(OddHalves(r0), OddHalves(r1), OddHalves(r2), k.weight);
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
  Constants k;
  k.weight = _mm_set1_epi16(static_cast<int16_t>(edge_weight));
  k.threshold = _mm_set1_epi16(static_cast<int16_t>(comb_threshold));
  for (ptrdiff_t j0 = 0; j0 < lines; j0 += kTileLines) {
    const ptrdiff_t count = lines - j0 < kTileLines ? lines - j0 : kTileLines;
    const uint8_t* line = first + 2 * j0 * stride;
    uint8_t* out = out_first + 2 * j0 * stride;
    AverageColumn(line, stride, out, count);
    for (ptrdiff_t i = 16; i < n - 16; i += 16) WalkColumn<kPacked>(line + i, stride, out + i, count, k);
    AverageColumn(line + n - 16, stride, out + n - 16, count);
  }
}

// The path's average of two lines.
void AverageLineSse2(const uint8_t* a, const uint8_t* b, uint8_t* out, ptrdiff_t n) {
  for (ptrdiff_t i = 0; i < n; i += 16)
    Vec16::Store(out + i, AverageCeil<Vec16>(Vec16::Load(a + i), Vec16::Load(b + i)));
}

// The bottom line of an even rebuilt field bypasses the cache in Planar420:
// it is the call's last line, and the call does not read it again. Being one
// line of the picture, it costs the same either way: with `top_field` 0,
// plain stores here measured 59-60 us per 720x576 picture against 60-61 us
// streamed, 322-337 us against 324-336 us at 1920x1080 (median of 10 runs
// each, the two builds alternated). The motion-adaptive output is another
// matter: streamed, it ran at about half speed (motion_sse2.cpp).
void StreamAverageLineSse2(const uint8_t* a, const uint8_t* b, uint8_t* out, ptrdiff_t n) {
  for (ptrdiff_t i = 0; i < n; i += 16)
    StoreStream(out + i, AverageCeil<Vec16>(Vec16::Load(a + i), Vec16::Load(b + i)));
  _mm_sfence();
}

// The tested lines are written by the column walk: no interpolate pass.
}  // namespace

const AreaBasedKernels kAreaBasedPlanar420Sse2 = {TestedLinesSse2<false>, AverageLineSse2, StreamAverageLineSse2, true,
                                                  false};
const AreaBasedKernels kAreaBasedPacked422Sse2 = {TestedLinesSse2<true>, AverageLineSse2, AverageLineSse2, true, false};

}  // namespace strovex
