#include <immintrin.h>

#include "mocomp/mocomp_x86.h"

namespace strovex_stream {
namespace {

// Sixteen samples as 16-bit lanes.
struct Lanes16 {
  typedef __m256i T;
  static constexpr int32_t kLanes = 16;
  static T Zero() { return _mm256_setzero_si256(); }
  static T Set1(int v) { return _mm256_set1_epi16(static_cast<int16_t>(v)); }
  static T Load(const uint8_t* p) { return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))); }
  static void Store(uint8_t* p, T v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                     _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
  }
  static T Add(T a, T b) { return _mm256_add_epi16(a, b); }
  static T Sub(T a, T b) { return _mm256_sub_epi16(a, b); }
  static T Min(T a, T b) { return _mm256_min_epi16(a, b); }
  static T Max(T a, T b) { return _mm256_max_epi16(a, b); }
  static T Avg(T a, T b) { return _mm256_avg_epu16(a, b); }
  static T Mul9(T a) { return _mm256_add_epi16(_mm256_slli_epi16(a, 3), a); }
  static T Srai1(T a) { return _mm256_srai_epi16(a, 1); }
  static T Srai4(T a) { return _mm256_srai_epi16(a, 4); }
  static T CmpLt(T a, T b) { return _mm256_cmpgt_epi16(b, a); }
  static T Select(T m, T a, T b) { return _mm256_blendv_epi8(b, a, m); }
};

}  // namespace

void MissingRunAvx2(const MissingRun& r, int32_t x0, int32_t x1, int32_t width, uint8_t* out) {
  MissingRunVector<Lanes16, sse2::Lanes8>(r, x0, x1, width, out);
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
