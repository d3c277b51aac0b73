// Small AVX2 helpers shared by the AVX2 kernels. Include only from _avx2.cpp
// files: every other file is built without AVX, and a helper inlined there
// would carry AVX instructions into code that runs on any processor.
// Loads and stores are unaligned, as in simd_sse2.h.
//
// A 256-bit register is two 128-bit lanes: byte shuffles, packs, unpacks
// and alignr work within each lane. A kernel that widens with unpack and
// narrows with pack keeps every byte in its lane and so in place; one that
// needs bytes to cross lanes says so.
#ifndef STROVEX_FRAME_SIMD_AVX2_H
#define STROVEX_FRAME_SIMD_AVX2_H

#include <immintrin.h>
#include <stddef.h>
#include <stdint.h>

namespace strovex {
namespace avx2 {

static inline __m256i Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
static inline void Store(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// The 16-byte forms, for the single group that ends a line of an odd
// number of 16-byte groups.
static inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
static inline void Store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Vec16 and Vec32 give a kernel the 16-byte and the 32-byte step with the
// same operations, so that a kernel written once as a template over them
// walks 32 bytes per step and ends a line of an odd number of 16-byte
// groups with one 16-byte step. Every operation of theirs works within
// 16-bit lanes or narrower, which the 256-bit instructions do alike in both
// 128-bit lanes.
struct Vec16 {
  typedef __m128i V;
  static const ptrdiff_t kBytes = 16;
  static inline V Load(const uint8_t* p) { return Load16(p); }
  static inline void Store(uint8_t* p, V v) { Store16(p, v); }
  static inline V Zero() { return _mm_setzero_si128(); }
  static inline V Set8(int8_t v) { return _mm_set1_epi8(v); }
  static inline V Set16(int16_t v) { return _mm_set1_epi16(v); }
  static inline V Or(V a, V b) { return _mm_or_si128(a, b); }
  static inline V And(V a, V b) { return _mm_and_si128(a, b); }
  static inline V AndNot(V a, V b) { return _mm_andnot_si128(a, b); }  // ~a & b
  static inline V Add8(V a, V b) { return _mm_add_epi8(a, b); }
  static inline V AddsU8(V a, V b) { return _mm_adds_epu8(a, b); }
  static inline V SubsU8(V a, V b) { return _mm_subs_epu8(a, b); }
  static inline V AvgU8(V a, V b) { return _mm_avg_epu8(a, b); }
  static inline V MinU8(V a, V b) { return _mm_min_epu8(a, b); }
  static inline V MaxU8(V a, V b) { return _mm_max_epu8(a, b); }
  static inline V CmpEq8(V a, V b) { return _mm_cmpeq_epi8(a, b); }
  static inline V CmpGt8(V a, V b) { return _mm_cmpgt_epi8(a, b); }
  static inline V Add16(V a, V b) { return _mm_add_epi16(a, b); }
  static inline V Sub16(V a, V b) { return _mm_sub_epi16(a, b); }
  static inline V Mullo16(V a, V b) { return _mm_mullo_epi16(a, b); }
  static inline V CmpEq16(V a, V b) { return _mm_cmpeq_epi16(a, b); }
  static inline V CmpGt16(V a, V b) { return _mm_cmpgt_epi16(a, b); }
  static inline V CmpEq32(V a, V b) { return _mm_cmpeq_epi32(a, b); }
  template <int n>
  static inline V Srli16(V v) {
    return _mm_srli_epi16(v, n);
  }
  template <int n>
  static inline V Slli16(V v) {
    return _mm_slli_epi16(v, n);
  }
  template <int n>
  static inline V Srai16(V v) {
    return _mm_srai_epi16(v, n);
  }
  // True when some byte has its top bit set (mask bytes are 0x00 or 0xFF).
  static inline bool AnyMask(V v) { return _mm_movemask_epi8(v) != 0; }
  static inline bool IsZero(V v) { return _mm_testz_si128(v, v) != 0; }
  // yes where the top bit of a mask byte is set, no elsewhere.
  static inline V Blend(V mask, V yes, V no) { return _mm_blendv_epi8(no, yes, mask); }
};

struct Vec32 {
  typedef __m256i V;
  static const ptrdiff_t kBytes = 32;
  static inline V Load(const uint8_t* p) { return avx2::Load(p); }
  static inline void Store(uint8_t* p, V v) { avx2::Store(p, v); }
  static inline V Zero() { return _mm256_setzero_si256(); }
  static inline V Set8(int8_t v) { return _mm256_set1_epi8(v); }
  static inline V Set16(int16_t v) { return _mm256_set1_epi16(v); }
  static inline V Or(V a, V b) { return _mm256_or_si256(a, b); }
  static inline V And(V a, V b) { return _mm256_and_si256(a, b); }
  static inline V AndNot(V a, V b) { return _mm256_andnot_si256(a, b); }
  static inline V Add8(V a, V b) { return _mm256_add_epi8(a, b); }
  static inline V AddsU8(V a, V b) { return _mm256_adds_epu8(a, b); }
  static inline V SubsU8(V a, V b) { return _mm256_subs_epu8(a, b); }
  static inline V AvgU8(V a, V b) { return _mm256_avg_epu8(a, b); }
  static inline V MinU8(V a, V b) { return _mm256_min_epu8(a, b); }
  static inline V MaxU8(V a, V b) { return _mm256_max_epu8(a, b); }
  static inline V CmpEq8(V a, V b) { return _mm256_cmpeq_epi8(a, b); }
  static inline V CmpGt8(V a, V b) { return _mm256_cmpgt_epi8(a, b); }
  static inline V Add16(V a, V b) { return _mm256_add_epi16(a, b); }
  static inline V Sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
  static inline V Mullo16(V a, V b) { return _mm256_mullo_epi16(a, b); }
  static inline V CmpEq16(V a, V b) { return _mm256_cmpeq_epi16(a, b); }
  static inline V CmpGt16(V a, V b) { return _mm256_cmpgt_epi16(a, b); }
  static inline V CmpEq32(V a, V b) { return _mm256_cmpeq_epi32(a, b); }
  template <int n>
  static inline V Srli16(V v) {
    return _mm256_srli_epi16(v, n);
  }
  template <int n>
  static inline V Slli16(V v) {
    return _mm256_slli_epi16(v, n);
  }
  template <int n>
  static inline V Srai16(V v) {
    return _mm256_srai_epi16(v, n);
  }
  static inline bool AnyMask(V v) { return _mm256_movemask_epi8(v) != 0; }
  static inline bool IsZero(V v) { return _mm256_testz_si256(v, v) != 0; }
  static inline V Blend(V mask, V yes, V no) { return _mm256_blendv_epi8(no, yes, mask); }
};

// |a - b| per byte: the OR of the two saturating differences.
template <typename W>
static inline typename W::V AbsDiff(typename W::V a, typename W::V b) {
  return W::Or(W::SubsU8(a, b), W::SubsU8(b, a));
}

// yes where mask is set, no elsewhere, bit by bit (W::Blend is one
// instruction where every mask byte is 0x00 or 0xFF).
template <typename W>
static inline typename W::V Select(typename W::V mask, typename W::V yes, typename W::V no) {
  return W::Or(W::And(mask, yes), W::AndNot(mask, no));
}

}  // namespace avx2
}  // namespace strovex

#endif
