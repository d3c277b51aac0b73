// The SSE2 kernels' vocabulary: sse2::Vec16 and sse2::Vec8, the operations
// of simd_vec.h with SSE2 instructions. Include only from _sse2.cpp files
// (see simd_mmx.h).
#ifndef STROVEX_FRAME_SIMD_SSE2_H
#define STROVEX_FRAME_SIMD_SSE2_H

#include <emmintrin.h>
#include <stddef.h>
#include <stdint.h>

#include "frame/simd_vec.h"

namespace strovex {
namespace sse2 {

// The instruction set of Vec16Ops<Tag> here.
struct Tag {};

struct Vec8;

struct Vec16 : Vec16Ops<Tag> {
  typedef Vec8 Half;
  // `yes` where the top bit of a mask byte is set, `no` elsewhere; mask
  // bytes must be 0x00 or 0xFF (SSE2 selects bit by bit).
  static inline V Blend(V mask, V yes, V no) { return Select<Vec16>(mask, yes, no); }
  static inline bool IsZero(V v) { return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) == 0xFFFF; }
};

struct Vec8 : Low8<Vec16> {};

}  // namespace sse2
}  // namespace strovex

#endif
