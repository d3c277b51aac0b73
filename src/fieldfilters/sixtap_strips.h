// Internal: the six-tap SSE2 strips, written once over the width W of
// simd_vec.h. sixtap_sse2.cpp instantiates them with sse2::Vec16 (16-byte
// strips), sixtap_avx2.cpp with avx2::Vec32 (two 16-byte strips a walk, a
// line of an odd number of strips ending with one 16-byte strip): the
// templates are static and every width is a type of one instruction set,
// so each file keeps its own copies built with its own flags. Every lane
// operation below (widening by unpack, narrowing by pack, word arithmetic)
// stays within a 128-bit lane, so each lane computes exactly what a 16-byte
// strip computes. The MMX kernels keep their filtered words per pass
// instead (sixtap_mmx.cpp).
#ifndef STROVEX_FIELDFILTERS_SIXTAP_STRIPS_H
#define STROVEX_FIELDFILTERS_SIXTAP_STRIPS_H

#include <stddef.h>
#include <stdint.h>

#include "frame/simd_vec.h"

namespace strovex {

// Moves a window of kept lines one band line down: k0 .. k4 take the
// values of k1 .. k5. S, the width, gives each instruction set's copy its
// own name where the compiler keeps it out of line (T alone is __m128i for
// sse2::Vec16 and avx2::Vec16 alike).
template <typename S, typename T>
static inline void Turn(T& k0, T& k1, T& k2, T& k3, T& k4, const T& k5) {
  k0 = k1;
  k1 = k2;
  k2 = k3;
  k3 = k4;
  k4 = k5;
}

// The agreement test on words: the keep mask for interpolated words `c`
// (0..255) and woven words `woven`, T > |c - woven| with
// T = (1280 - 5 m) >> 6 and m = min(c, 255 - c).
template <typename S>
static inline typename S::V KeepMask(typename S::V c, typename S::V woven) {
  typedef typename S::V V;
  const V m = S::MinI16(c, S::Xor(c, S::Set16(0x00FF)));
  const V threshold = S::template Srai16<6>(S::Sub16(S::Set16(0x0500), S::Mullo16(m, S::Set16(5))));
  const V distance = S::Or(S::SubsU16(c, woven), S::SubsU16(woven, c));
  return S::CmpGt16(threshold, distance);
}

// The agreement test on bytes, for interpolated bytes `c` and woven bytes
// `woven`: the output bytes, the woven byte where T > |c - o|, else c.
// T = (1280 - 5 m) >> 6 equals 20 - ceil(5 m / 64), so the woven byte stays
// where ceil(5 m / 64) < 20 - |c - o|; ceil(5 m / 64) is formed as
// ceil(ceil(5 m / 4) / 16) with ceil(5 m / 4) = m + ceil(m / 4) <= 159, all
// within bytes.
template <typename S>
static inline typename S::V DecideBytes(typename S::V c, typename S::V woven) {
  typedef typename S::V V;
  const V zero = S::Zero();
  const V distance = AbsDiff<S>(c, woven);
  // m = min(c, 255 - c): c with its bits flipped where its top bit is set.
  const V m = S::Xor(c, S::CmpGt8(zero, c));
  const V five_quarters = S::Add8(m, S::AvgU8(S::AvgU8(m, zero), zero));
  const V drop = S::And(S::template Srli16<4>(S::Add8(five_quarters, S::Set8(15))), S::Set8(0x0F));
  const V keep = S::CmpGt8(S::SubsU8(S::Set8(20), distance), drop);
  return S::Blend(keep, woven, c);
}

// A widened strip: the low and high eight bytes (of each lane) as words.
// Each sample's lane arithmetic does not depend on the lane it occupies,
// and the final pack puts the bytes back in place.
template <typename S>
struct Words {
  typename S::V low, high;
};
template <typename S>
static inline Words<S> Widen(typename S::V v) {
  return Words<S>{S::UnpackLo8(v), S::UnpackHi8(v)};
}

// The filter sum 36 (k2 + k3) - 5 (k1 + k4) + (k0 + k5) of the kept lines
// k0 .. k5 around a band line (5, 3, 1 above, 1, 3, 5 below). It lies well
// inside the 16-bit range, so wrapping arithmetic gives it exactly.
template <typename S>
static inline typename S::V FilterSum(typename S::V k0, typename S::V k1, typename S::V k2, typename S::V k3,
                                      typename S::V k4, typename S::V k5) {
  const typename S::V near = S::Mullo16(S::Add16(k2, k3), S::Set16(36));
  const typename S::V mid = S::Mullo16(S::Add16(k1, k4), S::Set16(5));
  return S::Add16(S::Sub16(near, mid), S::Add16(k0, k5));
}

// One Planar420 strip of width S walked down the `count` band lines from
// `p` (src) and `out` (dst) with a window of the six kept lines around the
// current band line: each step loads one new kept line and the woven line.
// With kCopyKept the kept lines read are also copied to dst, which spares
// the picture copy a second pass over them.
template <typename S, bool kCopyKept>
static inline void Sweep(const uint8_t* p, uint8_t* out, ptrdiff_t s, ptrdiff_t count) {
  auto kept = [&](ptrdiff_t d) {
    const typename S::V v = S::Load(p + d * s);
    if (kCopyKept) S::Store(out + d * s, v);
    return Widen<S>(v);
  };
  Words<S> k0 = kept(-5), k1 = kept(-3), k2 = kept(-1), k3 = kept(1), k4 = kept(3);
  for (ptrdiff_t k = 0; k < count; ++k) {
    const Words<S> k5 = kept(5);
    // c, clamped to 0..255 by the pack with unsigned saturation.
    const typename S::V c =
        S::PackUs16(S::template Srai16<6>(FilterSum<S>(k0.low, k1.low, k2.low, k3.low, k4.low, k5.low)),
                    S::template Srai16<6>(FilterSum<S>(k0.high, k1.high, k2.high, k3.high, k4.high, k5.high)));
    S::Store(out, DecideBytes<S>(c, S::Load(p)));
    Turn<S>(k0, k1, k2, k3, k4, k5);
    p += 2 * s;
    out += 2 * s;
  }
}

// One Packed422 strip of width S walked down the `count` band lines from
// `p` (src) and `out` (dst) with a window of the luma words of the six kept
// lines around the current band line. Each word is one pixel: luma in its
// low byte, chroma in its high byte. The keep decision of the luma governs
// the whole pixel: the woven pixel stays, or the pixel becomes c with the
// rounded-down average chroma of the lines above and below. With kCopyKept
// the kept line below each band line is copied.
template <typename S, bool kCopyKept>
static inline void PackedSweep(const uint8_t* p, uint8_t* out, ptrdiff_t s, ptrdiff_t count) {
  typedef typename S::V V;
  const V luma = S::Set16(0x00FF);
  auto kept = [&](ptrdiff_t d) { return S::And(S::Load(p + d * s), luma); };
  V k0 = kept(-5), k1 = kept(-3), k2 = kept(-1), k3 = kept(1), k4 = kept(3);
  for (ptrdiff_t k = 0; k < count; ++k) {
    const V k5 = kept(5);
    const V above = S::Load(p - s), below = S::Load(p + s), own = S::Load(p);
    if (kCopyKept) S::Store(out + s, below);
    // c, clamped to 0..255.
    const V c = S::MinI16(S::MaxI16(S::template Srai16<6>(FilterSum<S>(k0, k1, k2, k3, k4, k5)), S::Zero()), luma);
    const V keep = KeepMask<S>(c, S::And(own, luma));
    const V rebuilt = S::Or(c, S::AndNot(luma, AverageFloor<S>(above, below)));
    S::Store(out, S::Blend(keep, own, rebuilt));
    Turn<S>(k0, k1, k2, k3, k4, k5);
    p += 2 * s;
    out += 2 * s;
  }
}

// A Planar420 band (see SixTapKernels::band): the `line_bytes` picture
// bytes of each band line. Every band line of a strip is computed from its
// own six kept lines, so the order of strips and lines does not change a
// byte; walking each strip down the whole band reads every kept line once.
template <typename W>
static inline void SixTapBandPlanar420(const uint8_t* src, uint8_t* dst, ptrdiff_t stride, ptrdiff_t line_bytes,
                                       ptrdiff_t first, ptrdiff_t count) {
  const uint8_t* p = src + first * stride;
  uint8_t* out = dst + first * stride;
  if (src == dst)
    EachStep<W, 16>(0, line_bytes,
                    [=](auto w, ptrdiff_t x) { Sweep<decltype(w), false>(p + x, out + x, stride, count); });
  else
    EachStep<W, 16>(0, line_bytes,
                    [=](auto w, ptrdiff_t x) { Sweep<decltype(w), true>(p + x, out + x, stride, count); });
}

// A Packed422 band: the whole line of each band line, slack bytes
// included; the kept line below it over its picture bytes (a multiple of
// 16, like the stride).
template <typename W>
static inline void SixTapBandPacked422(const uint8_t* src, uint8_t* dst, ptrdiff_t stride, ptrdiff_t line_bytes,
                                       ptrdiff_t first, ptrdiff_t count) {
  const uint8_t* p = src + first * stride;
  uint8_t* out = dst + first * stride;
  const ptrdiff_t picture = src == dst ? 0 : line_bytes < stride ? line_bytes : stride;
  EachStep<W, 16>(0, picture,
                  [=](auto w, ptrdiff_t x) { PackedSweep<decltype(w), true>(p + x, out + x, stride, count); });
  EachStep<W, 16>(picture, stride,
                  [=](auto w, ptrdiff_t x) { PackedSweep<decltype(w), false>(p + x, out + x, stride, count); });
}

}  // namespace strovex

#endif
