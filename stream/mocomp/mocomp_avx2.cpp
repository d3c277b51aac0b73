#include <immintrin.h>

#include "mocomp/mocomp_x86.h"

namespace strovex_stream {
namespace {

// Thirty-two samples as the bytes of an AVX2 register; its 16-bit halves
// are those of each 128-bit lane, packed again in place.
struct Bytes32 {
  typedef __m256i T;
  static constexpr int32_t kLanes = 32;
  static constexpr bool kOneHalf = false;
  static T Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void Store(uint8_t* p, T v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  static T Zero() { return _mm256_setzero_si256(); }
  static T Set8(int v) { return _mm256_set1_epi8(static_cast<char>(v)); }
  static T Set16(int v) { return _mm256_set1_epi16(static_cast<int16_t>(v)); }
  static T AbsDiff(T a, T b) { return _mm256_or_si256(_mm256_subs_epu8(a, b), _mm256_subs_epu8(b, a)); }
  static T Avg(T a, T b) { return _mm256_avg_epu8(a, b); }
  static T SubS(T a, T b) { return _mm256_subs_epu8(a, b); }
  static T AddS(T a, T b) { return _mm256_adds_epu8(a, b); }
  static T Sub8(T a, T b) { return _mm256_sub_epi8(a, b); }
  static T MinU8(T a, T b) { return _mm256_min_epu8(a, b); }
  static T MaxU8(T a, T b) { return _mm256_max_epu8(a, b); }
  static T And(T a, T b) { return _mm256_and_si256(a, b); }
  static T Xor(T a, T b) { return _mm256_xor_si256(a, b); }
  static T Or(T a, T b) { return _mm256_or_si256(a, b); }
  static T Eq8(T a, T b) { return _mm256_cmpeq_epi8(a, b); }
  static bool AllZero(T a) { return _mm256_movemask_epi8(_mm256_cmpeq_epi8(a, _mm256_setzero_si256())) == -1; }
  static T Select(T m, T a, T b) { return _mm256_blendv_epi8(b, a, m); }
  static T Lo(T a) { return _mm256_unpacklo_epi8(a, _mm256_setzero_si256()); }
  static T Hi(T a) { return _mm256_unpackhi_epi8(a, _mm256_setzero_si256()); }
  // a + b of the interleaved bytes, pairs multiplied by 1 and added (no
  // saturation: at most 510).
  static T PairLo(T a, T b) { return _mm256_maddubs_epi16(_mm256_unpacklo_epi8(a, b), _mm256_set1_epi8(1)); }
  static T PairHi(T a, T b) { return _mm256_maddubs_epi16(_mm256_unpackhi_epi8(a, b), _mm256_set1_epi8(1)); }
  static T Add16(T a, T b) { return _mm256_add_epi16(a, b); }
  static T Sub16(T a, T b) { return _mm256_sub_epi16(a, b); }
  static T Mul9(T a) { return _mm256_add_epi16(_mm256_slli_epi16(a, 3), a); }
  static T Srai4(T a) { return _mm256_srai_epi16(a, 4); }
  static T Srli1(T a) { return _mm256_srli_epi16(a, 1); }
  static T SrliDetail(T a) { return _mm256_srli_epi16(a, kDetailShift); }
  static T PackU8(T lo, T hi) { return _mm256_packus_epi16(lo, hi); }
};

}  // namespace

void MissingRunAvx2(const MissingRun& r, int32_t x0, int32_t x1, int32_t width, uint8_t* out) {
  MissingRunVector<Bytes32, sse2::Bytes<16, sse2::Avx2File>, sse2::Bytes<8, sse2::Avx2File>>(r, x0, x1, width, out);
}

uint32_t BlockSadAvx2(const uint8_t* a, ptrdiff_t a_pitch, const uint8_t* b, ptrdiff_t b_pitch, int32_t rows) {
  __m256i acc = _mm256_setzero_si256();
  int32_t y = 0;
  for (; y + 2 <= rows; y += 2) {
    const __m256i va = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + y * a_pitch))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + (y + 1) * a_pitch)), 1);
    const __m256i vb = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + y * b_pitch))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + (y + 1) * b_pitch)), 1);
    acc = _mm256_add_epi64(acc, _mm256_sad_epu8(va, vb));
  }
  __m128i s = _mm_add_epi64(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
  if (y < rows) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + y * a_pitch));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + y * b_pitch));
    s = _mm_add_epi64(s, _mm_sad_epu8(va, vb));
  }
  return static_cast<uint32_t>(_mm_cvtsi128_si32(s) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(s, s)));
}

}  // namespace strovex_stream
