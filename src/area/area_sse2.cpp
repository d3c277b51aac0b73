// Area-based deinterlacing, SSE2 variants: 16-byte groups, comb scores of
// eight samples at a time in 16-bit lanes, averages rounded up.
#include "area/area.h"
#include "frame/simd_sse2.h"

namespace strovex {

namespace {

// Comb score of the sample b between a and c, on halved samples:
// (a - b) * (c - b) - (((c - a)^2 * edge_weight) mod 2^16 >> 5).
static inline __m128i ScoreSse2(__m128i a, __m128i b, __m128i c, __m128i edge_weight) {
  const __m128i t = _mm_sub_epi16(c, a);
  const __m128i edge = _mm_srli_epi16(_mm_mullo_epi16(_mm_mullo_epi16(t, t), edge_weight), 5);
  return _mm_sub_epi16(_mm_mullo_epi16(_mm_sub_epi16(a, b), _mm_sub_epi16(c, b)), edge);
}

// Halved samples in 16-bit lanes: of the even bytes, of the odd bytes.
static inline __m128i EvenHalvesSse2(__m128i v) { return _mm_srli_epi16(_mm_and_si128(v, _mm_set1_epi16(0x00FF)), 1); }
static inline __m128i OddHalvesSse2(__m128i v) { return _mm_srli_epi16(v, 9); }

// 0xFFFF in every lane of a tested line whose smoothed score exceeds the
// threshold, from the halved samples b..e of the lines -1..2 around it and
// the halved score of the line above (`carried`), which becomes the halved
// score of the line below for the next tested line.
static inline __m128i CombedLanesSse2(__m128i b, __m128i c, __m128i d, __m128i e, __m128i* carried,
                                      __m128i edge_weight, __m128i threshold) {
  const __m128i s2 = ScoreSse2(b, c, d, edge_weight);
  const __m128i half_s3 = _mm_srai_epi16(ScoreSse2(c, d, e, edge_weight), 1);
  const __m128i total = _mm_add_epi16(s2, _mm_add_epi16(*carried, half_s3));
  *carried = half_s3;
  return _mm_cmpgt_epi16(total, threshold);
}

static inline __m128i AbsDiffSse2(__m128i a, __m128i b) { return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a)); }

static inline __m128i SelectSse2(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// One candidate direction: `shifted_above` and `shifted_below` are the
// above line at x - d and the below line at x + d. It wins where it lowers
// the best cost by 1 to 127 (and, when given, only in `allowed`); the best
// cost follows the minimum in every lane.
static inline void TryDirectionSse2(__m128i shifted_above, __m128i shifted_below, __m128i allowed, __m128i* best,
                                    __m128i* avg) {
  const __m128i cost = AbsDiffSse2(shifted_above, shifted_below);
  const __m128i gain = _mm_subs_epu8(*best, cost);
  const __m128i wins = _mm_and_si128(_mm_cmpgt_epi8(gain, _mm_setzero_si128()), allowed);
  *avg = SelectSse2(wins, _mm_avg_epu8(shifted_above, shifted_below), *avg);
  *best = _mm_min_epu8(*best, cost);
}

static inline __m128i MedianSse2(__m128i a, __m128i b, __m128i c) {
  return _mm_max_epu8(_mm_min_epu8(a, b), _mm_min_epu8(_mm_max_epu8(a, b), c));
}

// The interpolated group at `at` of a tested line; `step` bytes between
// samples, `allowed` the byte lanes that take part in the direction search.
static inline __m128i InterpolateGroupSse2(const uint8_t* above, const uint8_t* below, ptrdiff_t step,
                                           __m128i allowed) {
  const __m128i a = sse2::Load(above);
  const __m128i b = sse2::Load(below);
  __m128i best = AbsDiffSse2(a, b);
  __m128i avg = _mm_avg_epu8(a, b);
  static const int kOrder[4] = {1, -1, -2, 2};
  for (int d : kOrder)
    TryDirectionSse2(sse2::Load(above - d * step), sse2::Load(below + d * step), allowed, &best, &avg);
  return MedianSse2(a, b, avg);
}

void AverageLineSse2(const uint8_t* a, const uint8_t* b, uint8_t* out, ptrdiff_t n) {
  for (ptrdiff_t i = 0; i < n; i += 16) sse2::Store(out + i, _mm_avg_epu8(sse2::Load(a + i), sse2::Load(b + i)));
}

void StreamAverageLineSse2(const uint8_t* a, const uint8_t* b, uint8_t* out, ptrdiff_t n) {
  for (ptrdiff_t i = 0; i < n; i += 16) sse2::StoreStream(out + i, _mm_avg_epu8(sse2::Load(a + i), sse2::Load(b + i)));
  _mm_sfence();
}

// Lines are walked in strips of at most this many groups, so that the
// scores carried from one tested line to the next fit a buffer on the stack.
constexpr ptrdiff_t kStripGroups = 256;

// The mask pass. Planar420 tests every byte (the even and the odd bytes in
// two sets of lanes), Packed422 the luma bytes, leaving 0x00 at chroma.
template <bool kPlanar>
void MaskLinesSse2(const uint8_t* first, ptrdiff_t stride, uint8_t* mask_first, ptrdiff_t n, ptrdiff_t lines,
                   int32_t comb_threshold, int32_t edge_weight) {
  constexpr int kSets = kPlanar ? 2 : 1;
  const __m128i threshold = _mm_set1_epi16(static_cast<int16_t>(comb_threshold));
  const __m128i weight = _mm_set1_epi16(static_cast<int16_t>(edge_weight));
  const __m128i low = _mm_set1_epi16(0x00FF);
  __m128i carried[kSets * kStripGroups];
  for (ptrdiff_t x0 = 0; x0 < n; x0 += 16 * kStripGroups) {
    const ptrdiff_t x1 = n - x0 < 16 * kStripGroups ? n : x0 + 16 * kStripGroups;
    for (ptrdiff_t i = x0, j = 0; i < x1; i += 16, j += kSets) {
      const __m128i a = sse2::Load(first - 2 * stride + i);
      const __m128i b = sse2::Load(first - stride + i);
      const __m128i c = sse2::Load(first + i);
      carried[j] = _mm_srai_epi16(ScoreSse2(EvenHalvesSse2(a), EvenHalvesSse2(b), EvenHalvesSse2(c), weight), 1);
      if (kPlanar)
        carried[j + 1] = _mm_srai_epi16(ScoreSse2(OddHalvesSse2(a), OddHalvesSse2(b), OddHalvesSse2(c), weight), 1);
    }
    for (ptrdiff_t k = 0; k < lines; ++k) {
      const uint8_t* line = first + 2 * k * stride;
      uint8_t* mask = mask_first + 2 * k * stride;
      for (ptrdiff_t i = x0, j = 0; i < x1; i += 16, j += kSets) {
        const __m128i b = sse2::Load(line - stride + i);
        const __m128i c = sse2::Load(line + i);
        const __m128i d = sse2::Load(line + stride + i);
        const __m128i e = sse2::Load(line + 2 * stride + i);
        __m128i m = _mm_and_si128(CombedLanesSse2(EvenHalvesSse2(b), EvenHalvesSse2(c), EvenHalvesSse2(d),
                                                  EvenHalvesSse2(e), &carried[j], weight, threshold),
                                  low);
        if (kPlanar)
          m = _mm_or_si128(m, _mm_andnot_si128(low, CombedLanesSse2(OddHalvesSse2(b), OddHalvesSse2(c),
                                                                    OddHalvesSse2(d), OddHalvesSse2(e),
                                                                    &carried[j + 1], weight, threshold)));
        sse2::Store(mask + i, m);
      }
    }
  }
}

// The first and last group are averaged whatever the mask says; the others
// take the interpolated byte where the mask is set and the source elsewhere.
template <bool kPacked>
void InterpolateLineSse2(const uint8_t* line, ptrdiff_t stride, uint8_t* out, ptrdiff_t n) {
  const uint8_t* above = line - stride;
  const uint8_t* below = line + stride;
  const __m128i luma = _mm_set1_epi16(0x00FF);
  const __m128i allowed = kPacked ? luma : _mm_set1_epi8(-1);
  const ptrdiff_t step = kPacked ? 2 : 1;
  for (ptrdiff_t i = 16; i < n - 16; i += 16) {
    __m128i m = sse2::Load(out + i);
    if (kPacked) {
      // Chroma bytes follow the OR of their pair's two luma masks.
      const __m128i pair = _mm_or_si128(m, _mm_or_si128(_mm_srli_epi32(m, 16), _mm_slli_epi32(m, 16)));
      m = _mm_or_si128(m, _mm_slli_epi16(pair, 8));
    }
    // A group with nothing combed is the source; skipping its search saves
    // most of the work on typical pictures.
    if (_mm_movemask_epi8(m) == 0) {
      sse2::Store(out + i, sse2::Load(line + i));
      continue;
    }
    const __m128i value = InterpolateGroupSse2(above + i, below + i, step, allowed);
    sse2::Store(out + i, SelectSse2(m, value, sse2::Load(line + i)));
  }
  AverageLineSse2(above, below, out, 16);
  AverageLineSse2(above + n - 16, below + n - 16, out + n - 16, 16);
}

const AreaBasedKernels kPlanar420Sse2 = {16, MaskLinesSse2<true>, InterpolateLineSse2<false>, AverageLineSse2,
                                         StreamAverageLineSse2, true};
const AreaBasedKernels kPacked422Sse2 = {16, MaskLinesSse2<false>, InterpolateLineSse2<true>, AverageLineSse2,
                                         AverageLineSse2, true};

}  // namespace

int32_t AreaBasedPlanar420Sse2(const uint8_t* src, uint8_t* dst, int32_t edge_weight, int32_t width, int32_t height,
                               int32_t comb_threshold, int32_t pitch, int32_t top_field) {
  return AreaBasedVectorRun(src, dst, edge_weight, width, height, comb_threshold, pitch, top_field, Layout::Planar420,
                            kPlanar420Sse2);
}

int32_t AreaBasedPacked422Sse2(const uint8_t* src, uint8_t* dst, int32_t edge_weight, int32_t width, int32_t height,
                               int32_t comb_threshold, int32_t pitch, int32_t top_field) {
  return AreaBasedVectorRun(src, dst, edge_weight, width, height, comb_threshold, pitch, top_field, Layout::Packed422,
                            kPacked422Sse2);
}

}  // namespace strovex
