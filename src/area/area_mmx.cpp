// Area-based deinterlacing, MMX variants: 8-byte groups, comb scores of
// four samples at a time in 16-bit lanes, averages of halves. MMX has no
// byte minimum or maximum; they come from saturating subtraction.
#include "area/area.h"
#include "area/area_lines.h"
#include "frame/simd_mmx.h"

namespace strovex {

namespace {

// The lane operations the line loops of area_lines.h run on.
struct MmxLanes {
  using V = __m64;
  static constexpr ptrdiff_t kGroup = 8;

  static inline V Load(const uint8_t* p) { return mmx::Load(p); }
  static inline void Store(uint8_t* p, V v) { mmx::Store(p, v); }
  static inline V Set16(int16_t x) { return _mm_set1_pi16(x); }
  static inline V And(V a, V b) { return _mm_and_si64(a, b); }
  static inline V AndNot(V a, V b) { return _mm_andnot_si64(a, b); }
  static inline V Or(V a, V b) { return _mm_or_si64(a, b); }
  static inline V Add16(V a, V b) { return _mm_add_pi16(a, b); }
  static inline V Sub16(V a, V b) { return _mm_sub_pi16(a, b); }
  static inline V Mul16(V a, V b) { return _mm_mullo_pi16(a, b); }
  static inline V ShiftEdge(V v) { return _mm_srli_pi16(v, 5); }
  static inline V HalveScore(V v) { return _mm_srai_pi16(v, 1); }
  static inline V Greater16(V a, V b) { return _mm_cmpgt_pi16(a, b); }
  static inline V EvenHalves(V v) { return _mm_srli_pi16(_mm_and_si64(v, _mm_set1_pi16(0x00FF)), 1); }
  static inline V OddHalves(V v) { return _mm_srli_pi16(v, 9); }
  // Chroma bytes follow the OR of their pair's two luma masks.
  static inline V PairMask(V m) {
    const V pair = _mm_or_si64(m, _mm_or_si64(_mm_srli_pi32(m, 16), _mm_slli_pi32(m, 16)));
    return _mm_or_si64(m, _mm_slli_pi16(pair, 8));
  }
  static inline bool Empty(V m) { return _mm_cvtsi64_si32(_mm_or_si64(m, _mm_srli_si64(m, 32))) == 0; }
  static inline V Select(V mask, V yes, V no) {
    return _mm_or_si64(_mm_and_si64(mask, yes), _mm_andnot_si64(mask, no));
  }
  static inline V Average(V a, V b) { return mmx::AverageHalves(a, b); }
  static inline V AbsDiff(V a, V b) { return _mm_or_si64(_mm_subs_pu8(a, b), _mm_subs_pu8(b, a)); }
  static inline V Min(V a, V b) { return _mm_sub_pi8(a, _mm_subs_pu8(a, b)); }
  static inline V Max(V a, V b) { return _mm_add_pi8(b, _mm_subs_pu8(a, b)); }

  // The direction search at a group of a tested line: `above` and `below`
  // point at the group on the lines around it, `step` bytes from sample to
  // sample, `allowed` the bytes that may take a direction. A direction d
  // (above at x - d, below at x + d; order -1, +1, +2, -2) wins where it
  // lowers the best cost by 1 to 127, and only there does the best cost
  // change. The result is bounded by the bytes above and below.
  static inline V InterpolateGroup(const uint8_t* above, const uint8_t* below, ptrdiff_t step, V allowed) {
    const V a = Load(above);
    const V b = Load(below);
    V best = AbsDiff(a, b);
    V avg = Average(a, b);
    static const int kOrder[4] = {-1, 1, 2, -2};
    for (int d : kOrder) {
      const V shifted_above = Load(above - d * step);
      const V shifted_below = Load(below + d * step);
      const V cost = AbsDiff(shifted_above, shifted_below);
      const V wins = _mm_and_si64(_mm_cmpgt_pi8(_mm_subs_pu8(best, cost), _mm_setzero_si64()), allowed);
      avg = Select(wins, Average(shifted_above, shifted_below), avg);
      best = Select(wins, cost, best);
    }
    return Max(Min(a, b), Min(Max(a, b), avg));
  }
  static inline void Finish() { _mm_empty(); }
};

const AreaBasedKernels kPlanar420Mmx = {8,
                                        AreaMaskLines<MmxLanes, true>,
                                        AreaInterpolateLine<MmxLanes, false>,
                                        AreaAverageLine<MmxLanes>,
                                        AreaAverageLine<MmxLanes>,
                                        false};
const AreaBasedKernels kPacked422Mmx = {8,
                                        AreaMaskLines<MmxLanes, false>,
                                        AreaInterpolateLine<MmxLanes, true>,
                                        AreaAverageLine<MmxLanes>,
                                        AreaAverageLine<MmxLanes>,
                                        false};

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
