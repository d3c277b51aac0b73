// Area-based deinterlacing, SSE2 variants: 16-byte groups, comb scores of
// eight samples at a time in 16-bit lanes, averages rounded up.
#include "area/area.h"
#include "area/area_lines.h"
#include "frame/simd_sse2.h"

namespace strovex {

namespace {

// The lane operations the line loops of area_lines.h run on.
struct Sse2Lanes {
  using V = __m128i;
  static constexpr ptrdiff_t kGroup = 16;

  static inline V Load(const uint8_t* p) { return sse2::Load(p); }
  static inline void Store(uint8_t* p, V v) { sse2::Store(p, v); }
  static inline V Set16(int16_t x) { return _mm_set1_epi16(x); }
  static inline V And(V a, V b) { return _mm_and_si128(a, b); }
  static inline V AndNot(V a, V b) { return _mm_andnot_si128(a, b); }
  static inline V Or(V a, V b) { return _mm_or_si128(a, b); }
  static inline V Add16(V a, V b) { return _mm_add_epi16(a, b); }
  static inline V Sub16(V a, V b) { return _mm_sub_epi16(a, b); }
  static inline V Mul16(V a, V b) { return _mm_mullo_epi16(a, b); }
  static inline V ShiftEdge(V v) { return _mm_srli_epi16(v, 5); }
  static inline V HalveScore(V v) { return _mm_srai_epi16(v, 1); }
  static inline V Greater16(V a, V b) { return _mm_cmpgt_epi16(a, b); }
  static inline V EvenHalves(V v) { return _mm_srli_epi16(_mm_and_si128(v, _mm_set1_epi16(0x00FF)), 1); }
  static inline V OddHalves(V v) { return _mm_srli_epi16(v, 9); }
  // Chroma bytes follow the OR of their pair's two luma masks.
  static inline V PairMask(V m) {
    const V pair = _mm_or_si128(m, _mm_or_si128(_mm_srli_epi32(m, 16), _mm_slli_epi32(m, 16)));
    return _mm_or_si128(m, _mm_slli_epi16(pair, 8));
  }
  static inline bool Empty(V m) { return _mm_movemask_epi8(m) == 0; }
  static inline V Select(V mask, V yes, V no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
  }
  static inline V Average(V a, V b) { return _mm_avg_epu8(a, b); }
  static inline V AbsDiff(V a, V b) { return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a)); }

  // The direction search at a group of a tested line: `above` and `below`
  // point at the group on the lines around it, `step` bytes from sample to
  // sample, `allowed` the bytes that may take a direction. A direction d
  // (above at x - d, below at x + d; order +1, -1, -2, +2) wins where it
  // lowers the best cost by 1 to 127; the best cost follows the minimum
  // in every byte. The result is bounded by the bytes above and below.
  static inline V InterpolateGroup(const uint8_t* above, const uint8_t* below, ptrdiff_t step, V allowed) {
    const V a = Load(above);
    const V b = Load(below);
    V best = AbsDiff(a, b);
    V avg = Average(a, b);
    static const int kOrder[4] = {1, -1, -2, 2};
    for (int d : kOrder) {
      const V shifted_above = Load(above - d * step);
      const V shifted_below = Load(below + d * step);
      const V cost = AbsDiff(shifted_above, shifted_below);
      const V wins = _mm_and_si128(_mm_cmpgt_epi8(_mm_subs_epu8(best, cost), _mm_setzero_si128()), allowed);
      avg = Select(wins, Average(shifted_above, shifted_below), avg);
      best = _mm_min_epu8(best, cost);
    }
    return _mm_max_epu8(_mm_min_epu8(a, b), _mm_min_epu8(_mm_max_epu8(a, b), avg));
  }
  static inline void Finish() {}
};

// The bottom line of an even rebuilt field bypasses the cache in Planar420.
void StreamAverageLineSse2(const uint8_t* a, const uint8_t* b, uint8_t* out, ptrdiff_t n) {
  for (ptrdiff_t i = 0; i < n; i += 16) sse2::StoreStream(out + i, _mm_avg_epu8(sse2::Load(a + i), sse2::Load(b + i)));
  _mm_sfence();
}

const AreaBasedKernels kPlanar420Sse2 = {16,
                                         AreaMaskLines<Sse2Lanes, true>,
                                         AreaInterpolateLine<Sse2Lanes, false>,
                                         AreaAverageLine<Sse2Lanes>,
                                         StreamAverageLineSse2,
                                         true};
const AreaBasedKernels kPacked422Sse2 = {16,
                                         AreaMaskLines<Sse2Lanes, false>,
                                         AreaInterpolateLine<Sse2Lanes, true>,
                                         AreaAverageLine<Sse2Lanes>,
                                         AreaAverageLine<Sse2Lanes>,
                                         true};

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
