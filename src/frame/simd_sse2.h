// Small SSE2 helpers shared by the SSE2 kernels. Include only from _sse2.cpp
// files (see simd_mmx.h). Loads and stores are unaligned: a result never
// depends on where the caller's buffers start, and on aligned data they cost
// the same as aligned accesses.
#ifndef STROVEX_FRAME_SIMD_SSE2_H
#define STROVEX_FRAME_SIMD_SSE2_H

#include <emmintrin.h>
#include <stdint.h>

namespace strovex {
namespace sse2 {

static inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
static inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// 8-byte groups, in the low half of a register.
static inline __m128i Load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
static inline void Store8(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }

// v/2 and v/4 per byte, rounded down: the bits a 16-bit shift moves into
// each byte from its neighbour are masked off.
static inline __m128i Half(__m128i v) { return _mm_and_si128(_mm_srli_epi16(v, 1), _mm_set1_epi8(0x7F)); }
static inline __m128i Quarter(__m128i v) { return _mm_and_si128(_mm_srli_epi16(v, 2), _mm_set1_epi8(0x3F)); }

// The three averages of two bytes: (a + b + 1)/2, the SSE2 paths' own and
// one instruction; (a + b)/2 rounded down, the rounded-up average less the
// low bit of a + b; a/2 + b/2, the MMX paths' average.
static inline __m128i AverageCeil(__m128i a, __m128i b) { return _mm_avg_epu8(a, b); }
static inline __m128i AverageFloor(__m128i a, __m128i b) {
  return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}
static inline __m128i AverageHalves(__m128i a, __m128i b) { return _mm_add_epi8(Half(a), Half(b)); }

// |a - b| per byte.
static inline __m128i AbsDiff(__m128i a, __m128i b) { return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a)); }

// `yes` where `mask` is set, `no` elsewhere, bit by bit.
static inline __m128i Select(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

}  // namespace sse2
}  // namespace strovex

#endif
