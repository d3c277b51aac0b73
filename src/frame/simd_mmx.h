// Small MMX helpers shared by the MMX kernels. Include only from _mmx.cpp
// files: everything here is static so that no copy compiled with MMX is
// shared with code built for the baseline processor.
#ifndef STROVEX_FRAME_SIMD_MMX_H
#define STROVEX_FRAME_SIMD_MMX_H

#include <mmintrin.h>
#include <stdint.h>
#include <string.h>

namespace strovex {
namespace mmx {

static inline __m64 Load(const uint8_t* p) {
  __m64 v;
  memcpy(&v, p, 8);
  return v;
}
static inline void Store(uint8_t* p, __m64 v) { memcpy(p, &v, 8); }

// The same 8 bytes as Load, for a loaded value with several uses. GCC for
// 32-bit x86 moves such a value through two general registers and the
// stack, and the 8-byte reload stalls on store forwarding; two 4-byte loads
// joined in a register avoid that. On x86-64 Load has no such cost.
static inline __m64 LoadJoined(const uint8_t* p) {
#if defined(__x86_64__) || defined(_M_X64)
  return Load(p);
#else
  int32_t lo, hi;
  memcpy(&lo, p, 4);
  memcpy(&hi, p + 4, 4);
  return _mm_unpacklo_pi32(_mm_cvtsi32_si64(lo), _mm_cvtsi32_si64(hi));
#endif
}

// 4-byte groups, in the low half of a register.
static inline __m64 Load4(const uint8_t* p) {
  int32_t v;
  memcpy(&v, p, 4);
  return _mm_cvtsi32_si64(v);
}
static inline void Store4(uint8_t* p, __m64 v) {
  const int32_t low = _mm_cvtsi64_si32(v);
  memcpy(p, &low, 4);
}

// True when any of the n bytes at `p` (n a multiple of 8) is nonzero: a
// quick test for a stretch of map flags. Words of the general registers: a
// 64-bit integer on a 32-bit build would be copied through the stack.
static inline bool AnyByteSet(const uint8_t* p, size_t n) {
  uintptr_t any = 0;
  for (size_t i = 0; i < n; i += sizeof(uintptr_t)) {
    uintptr_t v;
    memcpy(&v, p + i, sizeof v);
    any |= v;
  }
  return any != 0;
}

// v/2 and v/4 per byte, rounded down: the bits a 16-bit shift moves into
// each byte from its neighbour are masked off.
static inline __m64 Half(__m64 v) { return _mm_and_si64(_mm_srli_pi16(v, 1), _mm_set1_pi8(0x7F)); }
static inline __m64 Quarter(__m64 v) { return _mm_and_si64(_mm_srli_pi16(v, 2), _mm_set1_pi8(0x3F)); }

// a/2 + b/2 per byte, the MMX paths' average; the sum is at most 254, so the
// byte addition never carries.
static inline __m64 AverageHalves(__m64 a, __m64 b) { return _mm_add_pi8(Half(a), Half(b)); }

// |a - b| per byte.
static inline __m64 AbsDiff(__m64 a, __m64 b) { return _mm_or_si64(_mm_subs_pu8(a, b), _mm_subs_pu8(b, a)); }

// MMX has no byte minimum or maximum: a - (a - b)+ and b + (a - b)+.
static inline __m64 MinU8(__m64 a, __m64 b) { return _mm_sub_pi8(a, _mm_subs_pu8(a, b)); }
static inline __m64 MaxU8(__m64 a, __m64 b) { return _mm_add_pi8(b, _mm_subs_pu8(a, b)); }

// `yes` where `mask` is set, `no` elsewhere, bit by bit: no ^ (mask & (yes ^
// no)), three steps with no copy of the mask or of an input, where AND, AND
// NOT and OR need one.
static inline __m64 Select(__m64 mask, __m64 yes, __m64 no) {
  return _mm_xor_si64(no, _mm_and_si64(mask, _mm_xor_si64(yes, no)));
}

}  // namespace mmx
}  // namespace strovex

#endif
