// Area-based deinterlacing, MMX variants: 8-byte groups, comb scores of
// four samples at a time in 16-bit lanes, averages of halves. MMX has no
// byte minimum or maximum; they come from saturating subtraction.
#include "area/area.h"
#include "frame/simd_mmx.h"

namespace strovex {

namespace {

// Comb score of the sample b between a and c, on halved samples:
// (a - b) * (c - b) - (((c - a)^2 * edge_weight) mod 2^16 >> 5).
static inline __m64 ScoreMmx(__m64 a, __m64 b, __m64 c, __m64 edge_weight) {
  const __m64 t = _mm_sub_pi16(c, a);
  const __m64 edge = _mm_srli_pi16(_mm_mullo_pi16(_mm_mullo_pi16(t, t), edge_weight), 5);
  return _mm_sub_pi16(_mm_mullo_pi16(_mm_sub_pi16(a, b), _mm_sub_pi16(c, b)), edge);
}

// Halved samples in 16-bit lanes: of the even bytes, of the odd bytes.
static inline __m64 EvenHalvesMmx(__m64 v) { return _mm_srli_pi16(_mm_and_si64(v, _mm_set1_pi16(0x00FF)), 1); }
static inline __m64 OddHalvesMmx(__m64 v) { return _mm_srli_pi16(v, 9); }

// 0xFFFF in every lane of a tested line whose smoothed score exceeds the
// threshold, from the halved samples b..e of the lines -1..2 around it and
// the halved score of the line above (`carried`), which becomes the halved
// score of the line below for the next tested line.
static inline __m64 CombedLanesMmx(__m64 b, __m64 c, __m64 d, __m64 e, __m64* carried, __m64 edge_weight,
                                   __m64 threshold) {
  const __m64 s2 = ScoreMmx(b, c, d, edge_weight);
  const __m64 half_s3 = _mm_srai_pi16(ScoreMmx(c, d, e, edge_weight), 1);
  const __m64 total = _mm_add_pi16(s2, _mm_add_pi16(*carried, half_s3));
  *carried = half_s3;
  return _mm_cmpgt_pi16(total, threshold);
}

static inline __m64 AbsDiffMmx(__m64 a, __m64 b) { return _mm_or_si64(_mm_subs_pu8(a, b), _mm_subs_pu8(b, a)); }
static inline __m64 MinMmx(__m64 a, __m64 b) { return _mm_sub_pi8(a, _mm_subs_pu8(a, b)); }
static inline __m64 MaxMmx(__m64 a, __m64 b) { return _mm_add_pi8(b, _mm_subs_pu8(a, b)); }

static inline __m64 SelectMmx(__m64 mask, __m64 yes, __m64 no) {
  return _mm_or_si64(_mm_and_si64(mask, yes), _mm_andnot_si64(mask, no));
}

// One candidate direction: `shifted_above` and `shifted_below` are the
// above line at x - d and the below line at x + d. Where it lowers the best
// cost by 1 to 127 (and is `allowed`) it wins, and only there does the best
// cost change.
static inline void TryDirectionMmx(__m64 shifted_above, __m64 shifted_below, __m64 allowed, __m64* best, __m64* avg) {
  const __m64 cost = AbsDiffMmx(shifted_above, shifted_below);
  const __m64 gain = _mm_subs_pu8(*best, cost);
  const __m64 wins = _mm_and_si64(_mm_cmpgt_pi8(gain, _mm_setzero_si64()), allowed);
  *avg = SelectMmx(wins, mmx::AverageHalves(shifted_above, shifted_below), *avg);
  *best = SelectMmx(wins, cost, *best);
}

static inline __m64 MedianMmx(__m64 a, __m64 b, __m64 c) { return MaxMmx(MinMmx(a, b), MinMmx(MaxMmx(a, b), c)); }

static inline __m64 InterpolateGroupMmx(const uint8_t* above, const uint8_t* below, ptrdiff_t step, __m64 allowed) {
  const __m64 a = mmx::Load(above);
  const __m64 b = mmx::Load(below);
  __m64 best = AbsDiffMmx(a, b);
  __m64 avg = mmx::AverageHalves(a, b);
  static const int kOrder[4] = {-1, 1, 2, -2};
  for (int d : kOrder) TryDirectionMmx(mmx::Load(above - d * step), mmx::Load(below + d * step), allowed, &best, &avg);
  return MedianMmx(a, b, avg);
}

static inline void AverageGroupsMmx(const uint8_t* a, const uint8_t* b, uint8_t* out, ptrdiff_t n) {
  for (ptrdiff_t i = 0; i < n; i += 8) mmx::Store(out + i, mmx::AverageHalves(mmx::Load(a + i), mmx::Load(b + i)));
}

void AverageLineMmx(const uint8_t* a, const uint8_t* b, uint8_t* out, ptrdiff_t n) {
  AverageGroupsMmx(a, b, out, n);
  _mm_empty();
}

// Lines are walked in strips of at most this many groups, so that the
// scores carried from one tested line to the next fit a buffer on the stack.
constexpr ptrdiff_t kStripGroups = 512;

// The mask pass. Planar420 tests every byte (the even and the odd bytes in
// two sets of lanes), Packed422 the luma bytes, leaving 0x00 at chroma.
template <bool kPlanar>
void MaskLinesMmx(const uint8_t* first, ptrdiff_t stride, uint8_t* mask_first, ptrdiff_t n, ptrdiff_t lines,
                  int32_t comb_threshold, int32_t edge_weight) {
  constexpr int kSets = kPlanar ? 2 : 1;
  const __m64 threshold = _mm_set1_pi16(static_cast<int16_t>(comb_threshold));
  const __m64 weight = _mm_set1_pi16(static_cast<int16_t>(edge_weight));
  const __m64 low = _mm_set1_pi16(0x00FF);
  __m64 carried[kSets * kStripGroups];
  for (ptrdiff_t x0 = 0; x0 < n; x0 += 8 * kStripGroups) {
    const ptrdiff_t x1 = n - x0 < 8 * kStripGroups ? n : x0 + 8 * kStripGroups;
    for (ptrdiff_t i = x0, j = 0; i < x1; i += 8, j += kSets) {
      const __m64 a = mmx::Load(first - 2 * stride + i);
      const __m64 b = mmx::Load(first - stride + i);
      const __m64 c = mmx::Load(first + i);
      carried[j] = _mm_srai_pi16(ScoreMmx(EvenHalvesMmx(a), EvenHalvesMmx(b), EvenHalvesMmx(c), weight), 1);
      if (kPlanar)
        carried[j + 1] = _mm_srai_pi16(ScoreMmx(OddHalvesMmx(a), OddHalvesMmx(b), OddHalvesMmx(c), weight), 1);
    }
    for (ptrdiff_t k = 0; k < lines; ++k) {
      const uint8_t* line = first + 2 * k * stride;
      uint8_t* mask = mask_first + 2 * k * stride;
      for (ptrdiff_t i = x0, j = 0; i < x1; i += 8, j += kSets) {
        const __m64 b = mmx::Load(line - stride + i);
        const __m64 c = mmx::Load(line + i);
        const __m64 d = mmx::Load(line + stride + i);
        const __m64 e = mmx::Load(line + 2 * stride + i);
        __m64 m = _mm_and_si64(CombedLanesMmx(EvenHalvesMmx(b), EvenHalvesMmx(c), EvenHalvesMmx(d), EvenHalvesMmx(e),
                                              &carried[j], weight, threshold),
                               low);
        if (kPlanar)
          m = _mm_or_si64(m, _mm_andnot_si64(low, CombedLanesMmx(OddHalvesMmx(b), OddHalvesMmx(c), OddHalvesMmx(d),
                                                                 OddHalvesMmx(e), &carried[j + 1], weight,
                                                                 threshold)));
        mmx::Store(mask + i, m);
      }
    }
  }
  _mm_empty();
}

// The first and last group are averaged whatever the mask says; the others
// take the interpolated byte where the mask is set and the source elsewhere.
template <bool kPacked>
void InterpolateLineMmx(const uint8_t* line, ptrdiff_t stride, uint8_t* out, ptrdiff_t n) {
  const uint8_t* above = line - stride;
  const uint8_t* below = line + stride;
  const __m64 allowed = kPacked ? _mm_set1_pi16(0x00FF) : _mm_set1_pi8(-1);
  const ptrdiff_t step = kPacked ? 2 : 1;
  for (ptrdiff_t i = 8; i < n - 8; i += 8) {
    __m64 m = mmx::Load(out + i);
    if (kPacked) {
      // Chroma bytes follow the OR of their pair's two luma masks.
      const __m64 pair = _mm_or_si64(m, _mm_or_si64(_mm_srli_pi32(m, 16), _mm_slli_pi32(m, 16)));
      m = _mm_or_si64(m, _mm_slli_pi16(pair, 8));
    }
    const __m64 value = InterpolateGroupMmx(above + i, below + i, step, allowed);
    mmx::Store(out + i, SelectMmx(m, value, mmx::Load(line + i)));
  }
  AverageGroupsMmx(above, below, out, 8);
  AverageGroupsMmx(above + n - 8, below + n - 8, out + n - 8, 8);
  _mm_empty();
}

const AreaBasedKernels kPlanar420Mmx = {8, MaskLinesMmx<true>, InterpolateLineMmx<false>, AverageLineMmx,
                                        AverageLineMmx, false};
const AreaBasedKernels kPacked422Mmx = {8, MaskLinesMmx<false>, InterpolateLineMmx<true>, AverageLineMmx,
                                        AverageLineMmx, false};

}  // namespace

int32_t AreaBasedPlanar420Mmx(const uint8_t* src, uint8_t* dst, int32_t edge_weight, int32_t width, int32_t height,
                              int32_t comb_threshold, int32_t pitch, int32_t top_field) {
  return AreaBasedVectorRun(src, dst, edge_weight, width, height, comb_threshold, pitch, top_field, Layout::Planar420,
                            kPlanar420Mmx);
}

int32_t AreaBasedPacked422Mmx(const uint8_t* src, uint8_t* dst, int32_t edge_weight, int32_t width, int32_t height,
                              int32_t comb_threshold, int32_t pitch, int32_t top_field) {
  return AreaBasedVectorRun(src, dst, edge_weight, width, height, comb_threshold, pitch, top_field, Layout::Packed422,
                            kPacked422Mmx);
}

}  // namespace strovex
