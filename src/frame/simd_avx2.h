// The AVX2 kernels' vocabulary: avx2::Vec32, avx2::Vec16 and avx2::Vec8,
// the operations of simd_vec.h with AVX2 instructions. Include only from
// _avx2.cpp files: every other file is built without AVX, and a helper
// inlined there would carry AVX instructions into code that runs on any
// processor.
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

#include "frame/simd_vec.h"

namespace strovex {
namespace avx2 {

// The instruction set of Vec16Ops<Tag> here: the same operations as
// sse2::Vec16, VEX-encoded.
struct Tag {};

struct Vec8;

struct Vec16 : Vec16Ops<Tag> {
  typedef Vec8 Half;
  // `yes` where the top bit of a mask byte is set, `no` elsewhere.
  static inline V Blend(V mask, V yes, V no) { return _mm_blendv_epi8(no, yes, mask); }
  static inline bool IsZero(V v) { return _mm_testz_si128(v, v) != 0; }
};

struct Vec8 : Low8<Vec16> {};

struct Vec32 {
  typedef __m256i V;
  typedef Vec16 Half;
  static constexpr ptrdiff_t kBytes = 32;
  static inline V Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static inline void Store(uint8_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  static inline void Stream(uint8_t* p, V v) { _mm256_stream_si256(reinterpret_cast<__m256i*>(p), v); }
  // 16 bytes at `lo` in the low lane and 16 at `hi` in the high one.
  static inline V Load2(const uint8_t* lo, const uint8_t* hi) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(Vec16::Load(lo)), Vec16::Load(hi), 1);
  }
  static inline V Zero() { return _mm256_setzero_si256(); }
  static inline V Set8(int8_t v) { return _mm256_set1_epi8(v); }
  static inline V Set16(int16_t v) { return _mm256_set1_epi16(v); }
  static inline V Or(V a, V b) { return _mm256_or_si256(a, b); }
  static inline V And(V a, V b) { return _mm256_and_si256(a, b); }
  static inline V AndNot(V a, V b) { return _mm256_andnot_si256(a, b); }
  static inline V Xor(V a, V b) { return _mm256_xor_si256(a, b); }
  static inline V Add8(V a, V b) { return _mm256_add_epi8(a, b); }
  static inline V Sub8(V a, V b) { return _mm256_sub_epi8(a, b); }
  static inline V AddsU8(V a, V b) { return _mm256_adds_epu8(a, b); }
  static inline V SubsU8(V a, V b) { return _mm256_subs_epu8(a, b); }
  static inline V AvgU8(V a, V b) { return _mm256_avg_epu8(a, b); }
  static inline V MinU8(V a, V b) { return _mm256_min_epu8(a, b); }
  static inline V MaxU8(V a, V b) { return _mm256_max_epu8(a, b); }
  static inline V CmpEq8(V a, V b) { return _mm256_cmpeq_epi8(a, b); }
  static inline V CmpGt8(V a, V b) { return _mm256_cmpgt_epi8(a, b); }
  static inline V Add16(V a, V b) { return _mm256_add_epi16(a, b); }
  static inline V Sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
  static inline V SubsU16(V a, V b) { return _mm256_subs_epu16(a, b); }
  static inline V Mullo16(V a, V b) { return _mm256_mullo_epi16(a, b); }
  static inline V MinI16(V a, V b) { return _mm256_min_epi16(a, b); }
  static inline V MaxI16(V a, V b) { return _mm256_max_epi16(a, b); }
  static inline V CmpEq16(V a, V b) { return _mm256_cmpeq_epi16(a, b); }
  static inline V CmpGt16(V a, V b) { return _mm256_cmpgt_epi16(a, b); }
  static inline V CmpEq32(V a, V b) { return _mm256_cmpeq_epi32(a, b); }
  static inline V SadU8(V a, V b) { return _mm256_sad_epu8(a, b); }
  static inline V Add64(V a, V b) { return _mm256_add_epi64(a, b); }
  static inline uint64_t SumU64(V v) {
    return Vec16::SumU64(_mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
  }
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
  static inline V UnpackLo8(V v) { return _mm256_unpacklo_epi8(v, _mm256_setzero_si256()); }
  static inline V UnpackHi8(V v) { return _mm256_unpackhi_epi8(v, _mm256_setzero_si256()); }
  static inline V PackUs16(V a, V b) { return _mm256_packus_epi16(a, b); }
  static inline V PackS16(V a, V b) { return _mm256_packs_epi16(a, b); }
  // The interleaved bytes of a and b, each pair multiplied by 1 and added.
  static inline V AddLo8(V a, V b) { return _mm256_maddubs_epi16(_mm256_unpacklo_epi8(a, b), _mm256_set1_epi8(1)); }
  static inline V AddHi8(V a, V b) { return _mm256_maddubs_epi16(_mm256_unpackhi_epi8(a, b), _mm256_set1_epi8(1)); }
  // The 16 bytes at `p`, each twice in a row: the two 8-byte halves go to
  // the two 128-bit lanes, where the in-lane interleave doubles them.
  static inline V LoadDoubled(const uint8_t* p) {
    const V q = _mm256_permute4x64_epi64(_mm256_castsi128_si256(Vec16::Load(p)), 0x50);
    return _mm256_unpacklo_epi8(q, q);
  }
  static inline bool AnyMask(V v) { return _mm256_movemask_epi8(v) != 0; }
  static inline bool IsZero(V v) { return _mm256_testz_si256(v, v) != 0; }
  static inline V Blend(V mask, V yes, V no) { return _mm256_blendv_epi8(no, yes, mask); }
};

}  // namespace avx2
}  // namespace strovex

#endif
