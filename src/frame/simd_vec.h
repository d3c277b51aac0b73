// The vocabulary of the SSE2 and AVX2 kernels: one set of operations at
// every width, so that a kernel is written once as a template over the
// width W and its SSE2 and AVX2 forms are the same work on 16 and 32 bytes.
//
//   sse2::Vec16              16 bytes with SSE2 instructions (simd_sse2.h)
//   avx2::Vec16, avx2::Vec32 16 and 32 bytes with AVX2 ones (simd_avx2.h)
//   Vec8 (each namespace)    the low 8 bytes of a 16-byte register
//
// Each W has `V`, the register type, `kBytes`, the bytes of one step, and
// `Half`, the width of half a step (Vec32 -> Vec16 -> Vec8), which ends a
// line (EachStep below). Every operation works within 16-bit lanes or
// narrower: the 256-bit instructions do it alike in both 128-bit lanes, so
// a kernel that widens with UnpackLo8/UnpackHi8 and narrows with PackUs16
// keeps each byte in its lane and each lane computes what a 16-byte step
// computes. Loads and stores are unaligned: a result never depends on
// where the caller's buffers start, and on aligned data they cost the same
// as aligned accesses.
//
// Include only through simd_sse2.h or simd_avx2.h, from _sse2.cpp and
// _avx2.cpp files. The 16-byte operations are one template, Vec16Ops, over
// a tag of the file's instruction set: sse2::Vec16 and avx2::Vec16 are
// different classes, so a copy of an operation that the compiler keeps out
// of line in an AVX2 file (VEX-encoded) is never the one an SSE2 file
// calls. The free helpers are static, so each file has its own copies.
#ifndef STROVEX_FRAME_SIMD_VEC_H
#define STROVEX_FRAME_SIMD_VEC_H

#include <emmintrin.h>
#include <stddef.h>
#include <stdint.h>

namespace strovex {

// The 16-byte operations that SSE2 has; `Tag` is the instruction set of
// the file that uses them (see above).
template <typename Tag>
struct Vec16Ops {
  typedef __m128i V;
  static constexpr ptrdiff_t kBytes = 16;
  static inline V Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static inline void Store(uint8_t* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  // A non-temporal store; `p` aligned to kBytes. Callers end with a store
  // fence (_mm_sfence).
  static inline void Stream(uint8_t* p, V v) { _mm_stream_si128(reinterpret_cast<__m128i*>(p), v); }
  static inline V Zero() { return _mm_setzero_si128(); }
  static inline V Set8(int8_t v) { return _mm_set1_epi8(v); }
  static inline V Set16(int16_t v) { return _mm_set1_epi16(v); }
  static inline V Or(V a, V b) { return _mm_or_si128(a, b); }
  static inline V And(V a, V b) { return _mm_and_si128(a, b); }
  static inline V AndNot(V a, V b) { return _mm_andnot_si128(a, b); }  // ~a & b
  static inline V Xor(V a, V b) { return _mm_xor_si128(a, b); }
  static inline V Add8(V a, V b) { return _mm_add_epi8(a, b); }
  static inline V Sub8(V a, V b) { return _mm_sub_epi8(a, b); }
  static inline V AddsU8(V a, V b) { return _mm_adds_epu8(a, b); }
  static inline V SubsU8(V a, V b) { return _mm_subs_epu8(a, b); }
  // (a + b + 1)/2 per byte, the SSE2 paths' average (AverageCeil).
  static inline V AvgU8(V a, V b) { return _mm_avg_epu8(a, b); }
  static inline V MinU8(V a, V b) { return _mm_min_epu8(a, b); }
  static inline V MaxU8(V a, V b) { return _mm_max_epu8(a, b); }
  static inline V CmpEq8(V a, V b) { return _mm_cmpeq_epi8(a, b); }
  static inline V CmpGt8(V a, V b) { return _mm_cmpgt_epi8(a, b); }
  static inline V Add16(V a, V b) { return _mm_add_epi16(a, b); }
  static inline V Sub16(V a, V b) { return _mm_sub_epi16(a, b); }
  static inline V SubsU16(V a, V b) { return _mm_subs_epu16(a, b); }
  static inline V Mullo16(V a, V b) { return _mm_mullo_epi16(a, b); }
  static inline V MinI16(V a, V b) { return _mm_min_epi16(a, b); }
  static inline V MaxI16(V a, V b) { return _mm_max_epi16(a, b); }
  static inline V CmpEq16(V a, V b) { return _mm_cmpeq_epi16(a, b); }
  static inline V CmpGt16(V a, V b) { return _mm_cmpgt_epi16(a, b); }
  static inline V CmpEq32(V a, V b) { return _mm_cmpeq_epi32(a, b); }
  // Sums of |a - b| over each 8 bytes, one in each 64-bit element (at most
  // 2040), and 64-bit adds to gather them: SumU64 is the sum of the
  // elements.
  static inline V SadU8(V a, V b) { return _mm_sad_epu8(a, b); }
  static inline V Add64(V a, V b) { return _mm_add_epi64(a, b); }
  static inline uint64_t SumU64(V v) {
    uint64_t t[2];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(t), v);
    return t[0] + t[1];
  }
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
  // The low and high eight bytes (of each 128-bit lane) as words, and
  // words narrowed back to bytes with unsigned (PackUs16) or signed (PackS16)
  // saturation: a then b.
  static inline V UnpackLo8(V v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
  static inline V UnpackHi8(V v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }
  static inline V PackUs16(V a, V b) { return _mm_packus_epi16(a, b); }
  static inline V PackS16(V a, V b) { return _mm_packs_epi16(a, b); }  // signed saturation
  // a + b as words of the low (AddLo8) and high (AddHi8) eight bytes of
  // each lane: UnpackLo8(a) + UnpackLo8(b) (at most 510).
  static inline V AddLo8(V a, V b) { return _mm_add_epi16(UnpackLo8(a), UnpackLo8(b)); }
  static inline V AddHi8(V a, V b) { return _mm_add_epi16(UnpackHi8(a), UnpackHi8(b)); }
  // The kBytes/2 bytes at `p`, each twice in a row: a flag per pixel spread
  // over the pixel's two bytes.
  static inline V LoadDoubled(const uint8_t* p) {
    const V q = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    return _mm_unpacklo_epi8(q, q);
  }
  // True when some byte has its top bit set (mask bytes are 0x00 or 0xFF).
  static inline bool AnyMask(V v) { return _mm_movemask_epi8(v) != 0; }
};

// The low 8 bytes of a 16-byte register: the step that ends a line of an
// odd number of 8-byte groups. Its loads clear the high 8 bytes and its
// stores leave them out, so byte-wise work gives the 8 bytes a wider step
// would; a test over the whole register (AnyMask, IsZero) would see the
// high bytes too and has no meaning here, LowZero looks at the 8 alone.
template <typename W16>
struct Low8 : W16 {
  typedef typename W16::V V;
  static constexpr ptrdiff_t kBytes = 8;
  static inline V Load(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
  static inline void Store(uint8_t* p, V v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
  static inline bool LowZero(V v) { return (_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) & 0xFF) == 0xFF; }
};

// Whether the kBytes bytes of a step are all zero: IsZero at 16 and 32
// bytes, the low 8 alone at 8.
template <typename W>
static inline bool StepZero(typename W::V v) {
  if constexpr (W::kBytes == 8) {
    return W::LowZero(v);
  } else {
    return W::IsZero(v);
  }
}

// The 16-byte width of W's instruction set (W itself, or W::Half ...).
template <typename W, bool kWider = (W::kBytes > 16)>
struct Width16 {
  typedef W T;
};
template <typename W>
struct Width16<W, true> {
  typedef typename Width16<typename W::Half>::T T;
};

// |a - b| per byte: the OR of the two saturating differences.
template <typename W>
static inline typename W::V AbsDiff(typename W::V a, typename W::V b) {
  return W::Or(W::SubsU8(a, b), W::SubsU8(b, a));
}

// `yes` where `mask` is set, `no` elsewhere, bit by bit (W::Blend is one
// instruction on AVX2, where every mask byte is 0x00 or 0xFF).
template <typename W>
static inline typename W::V Select(typename W::V mask, typename W::V yes, typename W::V no) {
  return W::Or(W::And(mask, yes), W::AndNot(mask, no));
}

// v/2 and v/4 per byte, rounded down: the bits a 16-bit shift moves into
// each byte from its neighbour are masked off.
template <typename W>
static inline typename W::V Half(typename W::V v) {
  return W::And(W::template Srli16<1>(v), W::Set8(0x7F));
}
template <typename W>
static inline typename W::V Quarter(typename W::V v) {
  return W::And(W::template Srli16<2>(v), W::Set8(0x3F));
}

// The three averages of two bytes: (a + b + 1)/2, the SSE2 paths' own and
// one instruction; (a + b)/2 rounded down, the rounded-up average less the
// low bit of a + b; a/2 + b/2, the MMX paths' average.
template <typename W>
static inline typename W::V AverageCeil(typename W::V a, typename W::V b) {
  return W::AvgU8(a, b);
}
template <typename W>
static inline typename W::V AverageFloor(typename W::V a, typename W::V b) {
  return W::Sub8(W::AvgU8(a, b), W::And(W::Xor(a, b), W::Set8(1)));
}
template <typename W>
static inline typename W::V AverageHalves(typename W::V a, typename W::V b) {
  return W::Add8(Half<W>(a), Half<W>(b));
}

// The steps of a line, the one way every kernel ends its lines: from byte
// `from` to byte `to`, steps of W while a whole one fits, then one step of
// each narrower width (W::Half, its Half, ...) down to kLeast bytes where
// it fits. A line of a multiple of kLeast bytes is then covered exactly;
// with W = avx2::Vec32 and kLeast = 8, 56 bytes take a 32-, a 16- and an
// 8-byte step. `step(S(), i)` does the work of width S at line byte i.
template <typename W, ptrdiff_t kLeast, typename Step>
static inline void EndSteps(ptrdiff_t i, ptrdiff_t to, Step& step) {
  if (i + W::kBytes <= to) {
    step(W(), i);
    i += W::kBytes;
  }
  if constexpr (W::kBytes > kLeast) EndSteps<typename W::Half, kLeast>(i, to, step);
}

template <typename W, ptrdiff_t kLeast, typename Step>
static inline void EachStep(ptrdiff_t from, ptrdiff_t to, Step step) {
  static_assert(kLeast >= 8 && kLeast <= W::kBytes, "steps are 8 bytes or more");
  ptrdiff_t i = from;
  for (; i + W::kBytes <= to; i += W::kBytes) step(W(), i);
  if constexpr (W::kBytes > kLeast) EndSteps<typename W::Half, kLeast>(i, to, step);
}

}  // namespace strovex

#endif
