// The line loops of the area-based vector paths, written once over a set of
// lane operations `L` (see area_sse2.cpp; the MMX paths walk columns with
// their own loops in area_mmx.cpp). Include only from _mmx.cpp and
// _sse2.cpp files: everything here has internal linkage, so each of them
// gets its own copy built for its instruction set.
//
// `L` provides: the register type V, kGroup (bytes per group), Load, Store,
// Set16, And, AndNot, Or, the 16-bit lane arithmetic Add16, Sub16, Mul16
// (low 16 bits), ShiftEdge (unsigned >> 5), HalveScore (arithmetic >> 1),
// Greater16 (signed), EvenHalves and OddHalves (the halved even or odd bytes
// of a group in 16-bit lanes), PairMask (a Packed422 luma mask spread to
// the pair's chroma bytes), Empty (true when no byte is set), Select,
// Average, InterpolateGroup (the path's direction search and median) and
// Finish (run once at the end of every kernel).
#ifndef STROVEX_AREA_AREA_LINES_H
#define STROVEX_AREA_AREA_LINES_H

#include <stddef.h>
#include <stdint.h>

namespace strovex {
namespace {

// Comb score of the sample b between a and c, on halved samples:
// (a - b) * (c - b) - (((c - a)^2 * edge_weight) mod 2^16 >> 5).
template <class L>
inline typename L::V AreaScore(typename L::V a, typename L::V b, typename L::V c, typename L::V edge_weight) {
  const typename L::V t = L::Sub16(c, a);
  const typename L::V edge = L::ShiftEdge(L::Mul16(L::Mul16(t, t), edge_weight));
  return L::Sub16(L::Mul16(L::Sub16(a, b), L::Sub16(c, b)), edge);
}

// All-ones in every lane of a tested line whose smoothed score exceeds the
// threshold, from the halved samples b..e of the lines -1..2 around it and
// the halved score of the line above (`carried`), which becomes the halved
// score of the line below for the next tested line.
template <class L>
inline typename L::V AreaCombedLanes(typename L::V b, typename L::V c, typename L::V d, typename L::V e,
                                     typename L::V* carried, typename L::V edge_weight, typename L::V threshold) {
  const typename L::V s2 = AreaScore<L>(b, c, d, edge_weight);
  const typename L::V half_s3 = L::HalveScore(AreaScore<L>(c, d, e, edge_weight));
  const typename L::V total = L::Add16(s2, L::Add16(*carried, half_s3));
  *carried = half_s3;
  return L::Greater16(total, threshold);
}

// Lines are walked in strips of at most this many bytes, so that the scores
// carried from one tested line to the next fit a buffer on the stack.
constexpr ptrdiff_t kAreaStripBytes = 4096;

// The mask pass over `lines` tested lines. Planar420 tests every byte (the
// even and the odd bytes in two sets of lanes), Packed422 the luma bytes,
// leaving 0x00 at chroma.
template <class L, bool kPlanar>
void AreaMaskLines(const uint8_t* first, ptrdiff_t stride, uint8_t* mask_first, ptrdiff_t n, ptrdiff_t lines,
                   int32_t comb_threshold, int32_t edge_weight) {
  using V = typename L::V;
  constexpr int kSets = kPlanar ? 2 : 1;
  constexpr ptrdiff_t kG = L::kGroup;
  const V threshold = L::Set16(static_cast<int16_t>(comb_threshold));
  const V weight = L::Set16(static_cast<int16_t>(edge_weight));
  const V low = L::Set16(0x00FF);
  V carried[kSets * (kAreaStripBytes / kG)];
  for (ptrdiff_t x0 = 0; x0 < n; x0 += kAreaStripBytes) {
    const ptrdiff_t x1 = n - x0 < kAreaStripBytes ? n : x0 + kAreaStripBytes;
    for (ptrdiff_t i = x0, j = 0; i < x1; i += kG, j += kSets) {
      const V a = L::Load(first - 2 * stride + i);
      const V b = L::Load(first - stride + i);
      const V c = L::Load(first + i);
      carried[j] = L::HalveScore(AreaScore<L>(L::EvenHalves(a), L::EvenHalves(b), L::EvenHalves(c), weight));
      if (kPlanar)
        carried[j + 1] = L::HalveScore(AreaScore<L>(L::OddHalves(a), L::OddHalves(b), L::OddHalves(c), weight));
    }
    for (ptrdiff_t k = 0; k < lines; ++k) {
      const uint8_t* line = first + 2 * k * stride;
      uint8_t* mask = mask_first + 2 * k * stride;
      for (ptrdiff_t i = x0, j = 0; i < x1; i += kG, j += kSets) {
        const V b = L::Load(line - stride + i);
        const V c = L::Load(line + i);
        const V d = L::Load(line + stride + i);
        const V e = L::Load(line + 2 * stride + i);
        V m = L::And(AreaCombedLanes<L>(L::EvenHalves(b), L::EvenHalves(c), L::EvenHalves(d), L::EvenHalves(e),
                                        &carried[j], weight, threshold),
                     low);
        if (kPlanar)
          m = L::Or(m, L::AndNot(low, AreaCombedLanes<L>(L::OddHalves(b), L::OddHalves(c), L::OddHalves(d),
                                                         L::OddHalves(e), &carried[j + 1], weight, threshold)));
        L::Store(mask + i, m);
      }
    }
  }
  L::Finish();
}

// The interpolation pass of one tested line: the first and last group are
// averaged whatever the mask says; the others take the interpolated byte
// where the mask in `out` is set and the source byte elsewhere.
template <class L, bool kPacked>
void AreaInterpolateLine(const uint8_t* line, ptrdiff_t stride, uint8_t* out, ptrdiff_t n) {
  using V = typename L::V;
  constexpr ptrdiff_t kG = L::kGroup;
  const uint8_t* above = line - stride;
  const uint8_t* below = line + stride;
  // Only luma bytes take part in the direction search.
  const V allowed = kPacked ? L::Set16(0x00FF) : L::Set16(-1);
  const ptrdiff_t step = kPacked ? 2 : 1;
  for (ptrdiff_t i = kG; i < n - kG; i += kG) {
    V m = L::Load(out + i);
    if (kPacked) m = L::PairMask(m);
    // A group with nothing combed is the source; skipping its search saves
    // most of the work on typical pictures.
    if (L::Empty(m)) {
      L::Store(out + i, L::Load(line + i));
      continue;
    }
    L::Store(out + i, L::Select(m, L::InterpolateGroup(above + i, below + i, step, allowed), L::Load(line + i)));
  }
  L::Store(out, L::Average(L::Load(above), L::Load(below)));
  L::Store(out + n - kG, L::Average(L::Load(above + n - kG), L::Load(below + n - kG)));
  L::Finish();
}

// The path's average of two lines.
template <class L>
void AreaAverageLine(const uint8_t* a, const uint8_t* b, uint8_t* out, ptrdiff_t n) {
  for (ptrdiff_t i = 0; i < n; i += L::kGroup) L::Store(out + i, L::Average(L::Load(a + i), L::Load(b + i)));
  L::Finish();
}

}  // namespace
}  // namespace strovex

#endif
