// Area-based deinterlacing, MMX variants: 8-byte groups, comb scores of
// four samples at a time in 16-bit lanes, averages of halves. MMX has no
// byte minimum or maximum; they come from saturating subtraction.
//
// The tested lines are walked down in columns, one group wide (two in
// Packed422 on x86-64) and a tile of lines high. Each source line enters the
// scores of two tested lines, so a column carries from one tested line to
// the next the halved samples of the last line read, the difference to the
// line above it and the halved score of the line between: every source line
// is widened once and every score computed once. The comb mask of a group
// stays in a register and the group's output pixels are written at once:
// `dst` never overlaps `src`, so writing a line before the scores below it
// are taken changes nothing.
#include "area/area.h"
#include "frame/simd_mmx.h"

namespace strovex {

namespace {

// Tested lines per tile: a column of a tile reads 2 * kTileLines + 3 lines
// (8 KiB of cache lines), which stay in the first-level cache for the next
// column; a taller tile starts fewer columns.
const ptrdiff_t kTileLines = 64;

// On x86-64 the out-of-line group output uses the Microsoft calling
// convention, under which xmm6 to xmm15 survive a call: the column walk
// then keeps its carried values in registers across it, where the System V
// convention would have it save them around every call or keep some of
// them on the stack.
#if defined(__x86_64__) && defined(__GNUC__)
#define STROVEX_KEEPS_VECTORS __attribute__((ms_abi))
#else
#define STROVEX_KEEPS_VECTORS
#endif

// The constants of a walk, built once per call.
struct Constants {
  __m64 weight;     // edge_weight in 16-bit lanes
  __m64 threshold;  // comb_threshold in 16-bit lanes
};

// The halved samples of a line in 16-bit lanes, one lane per sample pair:
// the high byte of every word, shifted down with its low bit dropped. The
// odd bytes of a group are the high bytes of its words as loaded; the even
// bytes are the high bytes of the words loaded one byte earlier (the byte
// before an inner group belongs to the group to its left, so the load stays
// inside the line). One shift per line and lane set, no mask. The loads are
// joined from two halves on 32-bit x86 (see mmx::LoadJoined).
static inline __m64 EvenHalvesAt(const uint8_t* p) { return _mm_srli_pi16(mmx::LoadJoined(p - 1), 9); }

// Packed422 columns are two groups wide on x86-64, where the sixteen vector
// registers hold both groups' carried values; with the eight MMX registers
// of 32-bit x86 one group a column is faster.
#if defined(__x86_64__) || defined(_M_X64)
const bool kPairedPacked = true;
#else
const bool kPairedPacked = false;
#endif

// The lane sets of a column step on one line. Planar420: the even and the
// odd bytes of one group; on x86-64 each comes from its own load, on 32-bit
// x86, where a load costs three instructions, both come from one, the even
// bytes moved up first, (v << 8) >> 9. Packed422: the luma bytes of a group
// and, in a paired column, of the group to its right, so that a step scores
// eight samples in both layouts and shares one test and one loop step
// between them; in a single column `b` is zero and unused.
template <bool kPacked>
static inline void Halves(const uint8_t* p, __m64* a, __m64* b) {
  if (kPacked) {
    *a = EvenHalvesAt(p);
    *b = kPairedPacked ? EvenHalvesAt(p + 8) : _mm_setzero_si64();
    return;
  }
#if defined(__x86_64__) || defined(_M_X64)
  *a = EvenHalvesAt(p);
  *b = _mm_srli_pi16(mmx::Load(p), 9);
#else
  const __m64 v = mmx::LoadJoined(p);
  *a = _mm_srli_pi16(_mm_slli_pi16(v, 8), 9);
  *b = _mm_srli_pi16(v, 9);
#endif
}

// The comb score (a - b) * (c - b) - P(c - a) of a sample b between a and
// c, P(t) = ((t * t * edge_weight) mod 2^16) >> 5, from u = b - a and
// v = b - c: the SSE2 kernel's u and v negated, which changes neither the
// product nor the square (u * v = (a - b) * (c - b), u - v = c - a), and
// lets the column walk below subtract in place. The samples are halved (0
// to 127), so u, v and u - v lie in -127..127, u * v and the square fit 16
// bits and the score lies in -6079..16129 (a negative product needs b
// between a and c, so |u * v| <= 63 * 64 there): the 16-bit lanes hold
// every value exactly.
static inline __m64 Score(__m64 u, __m64 v, __m64 weight) {
  const __m64 t = _mm_sub_pi16(u, v);
  const __m64 edge = _mm_srli_pi16(_mm_mullo_pi16(_mm_mullo_pi16(t, t), weight), 5);
  return _mm_sub_pi16(_mm_mullo_pi16(u, v), edge);
}

// What a column carries for one set of lanes from a tested line r to r + 2.
struct Carried {
  __m64 x;     // halved samples x(r) of line r
  __m64 up;    // x(r) - x(r - 1), the u of line r's score
  __m64 half;  // s(r - 1) >> 1, the halved score of line r - 1
};

// Starts a column at tested line r from the halved samples of lines r - 2,
// r - 1 and r: s(r - 1) from u = x(r - 1) - x(r - 2), v = x(r - 1) - x(r).
static inline Carried Start(__m64 x0, __m64 x1, __m64 x2, __m64 weight) {
  Carried c;
  c.x = x2;
  c.up = _mm_sub_pi16(x2, x1);
  c.half = _mm_srai_pi16(Score(_mm_sub_pi16(x1, x0), _mm_sub_pi16(x1, x2), weight), 1);
  return c;
}

// All-ones in the lanes of tested line r whose smoothed score
// s(r) + (s(r - 1) >> 1) + (s(r + 1) >> 1) exceeds the threshold, from the
// halved samples x3 and x4 of lines r + 1 and r + 2; moves `c` on to line
// r + 2. With down = x(r) - x(r + 1) and up2 = x(r + 2) - x(r + 1):
// s(r) = Score(up, down) and s(r + 1) = Score(down, up2) (b = x(r + 1)
// between a = x(r) and c = x(r + 2): b - a = -down, b - c = -up2, and the
// score of (-down, -up2) is that of (down, up2)). The sums stay in
// -12159..32257, so the 16-bit additions and the signed comparison are
// exact. Each carried value is used up where its successor is made, which
// lets both share a register: only up2 needs a copy of x4 and each score a
// copy of one difference.
static inline __m64 Combed(__m64 x3, __m64 x4, Carried* c, const Constants& k) {
  const __m64 down = _mm_sub_pi16(c->x, x3);
  const __m64 partial = _mm_add_pi16(Score(c->up, down, k.weight), c->half);
  c->x = x4;
  c->up = _mm_sub_pi16(x4, x3);
  c->half = _mm_srai_pi16(Score(down, c->up, k.weight), 1);
  return _mm_cmpgt_pi16(_mm_add_pi16(partial, c->half), k.threshold);
}

// True when some lane of a mask is set (lanes are all-zero or all-one).
static inline bool AnyMask(__m64 m) {
#if defined(__x86_64__)
  return _mm_cvtm64_si64(m) != 0;
#else
  return _mm_cvtsi64_si32(_mm_or_si64(m, _mm_srli_si64(m, 32))) != 0;
#endif
}

// The direction search at a group of a tested line: `above` and `below`
// point at the group on the lines around it, `step` bytes from sample to
// sample. A direction d (above at x - d, below at x + d; order -1, +1, +2,
// -2) wins where it lowers the best cost by 1 to 127 (in the bytes of
// `allowed`), and only there does the best cost change: there the
// saturated difference best - cost is the true one, so subtracting it
// leaves the cost. The winning pair of bytes is kept and averaged at the
// end, which gives the average of the winning direction. The result is
// bounded by the bytes above and below: max(min, min(max, avg)) written as
// a clamp, min(a, b) = a - sat(a - b), max(a, b) = b + sat(a - b).
template <bool kPacked>
static inline __m64 Interpolate(const uint8_t* above, const uint8_t* below, __m64 allowed) {
  const ptrdiff_t step = kPacked ? 2 : 1;
  const __m64 a = mmx::Load(above);
  const __m64 b = mmx::Load(below);
  const __m64 a_over_b = _mm_subs_pu8(a, b);
  const __m64 lo = _mm_sub_pi8(a, a_over_b);
  const __m64 hi = _mm_add_pi8(b, a_over_b);
  // Where `allowed` is clear the best cost starts at 0, so no direction can
  // lower it: the same as forbidding every direction there.
  __m64 best = _mm_or_si64(a_over_b, _mm_subs_pu8(b, a));
  if (kPacked) best = _mm_and_si64(best, allowed);
  __m64 pick_above = a;
  __m64 pick_below = b;
  static const int kOrder[4] = {-1, 1, 2, -2};
  for (int d : kOrder) {
    const __m64 shifted_above = mmx::Load(above - d * step);
    const __m64 shifted_below = mmx::Load(below + d * step);
    const __m64 gain = _mm_subs_pu8(best, mmx::AbsDiff(shifted_above, shifted_below));
    const __m64 wins = _mm_cmpgt_pi8(gain, _mm_setzero_si64());
    best = _mm_sub_pi8(best, _mm_and_si64(gain, wins));
    pick_above = mmx::Select(wins, shifted_above, pick_above);
    pick_below = mmx::Select(wins, shifted_below, pick_below);
  }
  const __m64 avg = mmx::AverageHalves(pick_above, pick_below);
  return mmx::MinU8(mmx::MaxU8(lo, avg), hi);
}

// The output of a group of a tested line with something combed, from its
// word masks: in Planar420 `even` and `odd` cover the even and odd bytes;
// in Packed422 `even` covers the luma bytes and the chroma bytes follow the
// OR of their pair's two luma masks (a 32-bit lane holds a pair). Kept out
// of line: the column walk then keeps its carried values in registers.
template <bool kPacked>
__attribute__((noinline)) STROVEX_KEEPS_VECTORS void OutputCombedGroup(const uint8_t* line, ptrdiff_t stride,
                                                                       uint8_t* out, __m64 even, __m64 odd) {
  const __m64 low = _mm_set1_pi16(0x00FF);
  const __m64 m =
      kPacked ? _mm_or_si64(_mm_srli_pi16(even, 8), _mm_andnot_si64(_mm_cmpeq_pi32(even, _mm_setzero_si64()),
                                                                    _mm_set1_pi16(static_cast<int16_t>(0xFF00))))
              : _mm_or_si64(_mm_srli_pi16(even, 8), _mm_slli_pi16(odd, 8));
  mmx::Store(out, mmx::Select(m, Interpolate<kPacked>(line - stride, line + stride, low), mmx::Load(line)));
}

// A group with nothing combed is the source; skipping its search saves most
// of the work on typical pictures.
template <bool kPacked>
static inline void OutputGroup(const uint8_t* line, ptrdiff_t stride, uint8_t* out, __m64 even, __m64 odd) {
  if (__builtin_expect(!AnyMask(kPacked ? even : _mm_or_si64(even, odd)), 1))
    memcpy(out, line, 8);
  else
    OutputCombedGroup<kPacked>(line, stride, out, even, odd);
}

// The output of a column step from the masks `a` and `b` of its lane sets:
// one group in Planar420 and in a single Packed422 column, two in a paired
// one.
template <bool kPacked>
static inline void OutputStep(const uint8_t* line, ptrdiff_t stride, uint8_t* out, __m64 a, __m64 b) {
  if (!kPacked) {
    OutputGroup<false>(line, stride, out, a, b);
  } else if (!kPairedPacked) {
    OutputGroup<true>(line, stride, out, a, a);
  } else if (__builtin_expect(!AnyMask(_mm_or_si64(a, b)), 1)) {
    memcpy(out, line, 16);
  } else {
    OutputGroup<true>(line, stride, out, a, a);
    OutputGroup<true>(line + 8, stride, out + 8, b, b);
  }
}

// One tested line of an inner column: line r at `line`.
template <bool kPacked>
static inline void WalkStep(const uint8_t* line, ptrdiff_t stride, uint8_t* out, Carried* ca, Carried* cb,
                            const Constants& k) {
  __m64 a3, b3, a4, b4;
  Halves<kPacked>(line + stride, &a3, &b3);
  Halves<kPacked>(line + 2 * stride, &a4, &b4);
  const __m64 ma = Combed(a3, a4, ca, k);
  const __m64 mb = kPacked && !kPairedPacked ? ma : Combed(b3, b4, cb, k);
  OutputStep<kPacked>(line, stride, out, ma, mb);
}

// One inner column of `lines` tested lines, the first at `line`, two tested
// lines a step (fewer register moves for the carried values): 8 bytes wide,
// 16 in a paired Packed422 column.
template <bool kPacked>
static inline void WalkColumn(const uint8_t* line, ptrdiff_t stride, uint8_t* out, ptrdiff_t lines,
                              const Constants& k) {
  __m64 a0, b0, a1, b1, a2, b2;
  Halves<kPacked>(line - 2 * stride, &a0, &b0);
  Halves<kPacked>(line - stride, &a1, &b1);
  Halves<kPacked>(line, &a2, &b2);
  Carried ca = Start(a0, a1, a2, k.weight);
  Carried cb = kPacked && !kPairedPacked ? ca : Start(b0, b1, b2, k.weight);
  // One offset from the first line steps the source and the output.
  const ptrdiff_t pairs_end = (lines >> 1) * 4 * stride;
  ptrdiff_t at = 0;
  for (; at != pairs_end; at += 4 * stride) {
    WalkStep<kPacked>(line + at, stride, out + at, &ca, &cb, k);
    WalkStep<kPacked>(line + at + 2 * stride, stride, out + at + 2 * stride, &ca, &cb, k);
  }
  if (lines & 1) WalkStep<kPacked>(line + at, stride, out + at, &ca, &cb, k);
}

// The first or last group of `lines` tested lines: always the average of
// the lines above and below.
static inline void AverageColumn(const uint8_t* line, ptrdiff_t stride, uint8_t* out, ptrdiff_t lines) {
  for (ptrdiff_t j = 0; j < lines; ++j, line += 2 * stride, out += 2 * stride)
    mmx::Store(out, mmx::AverageHalves(mmx::Load(line - stride), mmx::Load(line + stride)));
}

// The output pixels of all tested lines, written straight into `out_first`
// (the mask of a group never leaves its register).
template <bool kPacked>
void TestedLinesMmx(const uint8_t* first, ptrdiff_t stride, uint8_t* out_first, ptrdiff_t n, ptrdiff_t lines,
                    int32_t comb_threshold, int32_t edge_weight) {
  Constants k;
  k.weight = _mm_set1_pi16(static_cast<int16_t>(edge_weight));
  k.threshold = _mm_set1_pi16(static_cast<int16_t>(comb_threshold));
  for (ptrdiff_t j0 = 0; j0 < lines; j0 += kTileLines) {
    const ptrdiff_t count = lines - j0 < kTileLines ? lines - j0 : kTileLines;
    const uint8_t* line = first + 2 * j0 * stride;
    uint8_t* out = out_first + 2 * j0 * stride;
    AverageColumn(line, stride, out, count);
    // Packed422 lines hold an even number of groups (pitch is a multiple
    // of 8 pixels), so the inner groups pair up in paired columns.
    const ptrdiff_t column = kPacked && kPairedPacked ? 16 : 8;
    for (ptrdiff_t i = 8; i < n - 8; i += column) WalkColumn<kPacked>(line + i, stride, out + i, count, k);
    AverageColumn(line + n - 8, stride, out + n - 8, count);
  }
  _mm_empty();
}

// The path's average of two lines.
void AverageLineMmx(const uint8_t* a, const uint8_t* b, uint8_t* out, ptrdiff_t n) {
  for (ptrdiff_t i = 0; i < n; i += 8) mmx::Store(out + i, mmx::AverageHalves(mmx::Load(a + i), mmx::Load(b + i)));
  _mm_empty();
}

}  // namespace

const AreaBasedKernels kAreaBasedPlanar420Mmx = {TestedLinesMmx<false>, AverageLineMmx, AverageLineMmx, false, false};
const AreaBasedKernels kAreaBasedPacked422Mmx = {TestedLinesMmx<true>, AverageLineMmx, AverageLineMmx, false, false};

}  // namespace strovex
