#include <emmintrin.h>

#include "mocomp/mocomp_x86.h"

namespace strovex_stream {
namespace {

// Eight samples as 16-bit lanes.
struct Lanes8 {
  typedef __m128i T;
  static constexpr int32_t kLanes = 8;
  static T Zero() { return _mm_setzero_si128(); }
  static T Set1(int v) { return _mm_set1_epi16(static_cast<int16_t>(v)); }
  static T Load(const uint8_t* p) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
  }
  static void Store(uint8_t* p, T v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(v, v)); }
  static T Add(T a, T b) { return _mm_add_epi16(a, b); }
  static T Sub(T a, T b) { return _mm_sub_epi16(a, b); }
  static T Min(T a, T b) { return _mm_min_epi16(a, b); }
  static T Max(T a, T b) { return _mm_max_epi16(a, b); }
  static T Avg(T a, T b) { return _mm_avg_epu16(a, b); }
  static T Mul9(T a) { return _mm_add_epi16(_mm_slli_epi16(a, 3), a); }
  static T Srai1(T a) { return _mm_srai_epi16(a, 1); }
  static T Srai4(T a) { return _mm_srai_epi16(a, 4); }
  static T CmpLt(T a, T b) { return _mm_cmplt_epi16(a, b); }
  static T Select(T m, T a, T b) { return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b)); }
};

}  // namespace

void MissingRunSse2(const MissingRun& r, int32_t x0, int32_t x1, int32_t width, uint8_t* out) {
  MissingRunVector<Lanes8>(r, x0, x1, width, out);
}

uint32_t BlockSadSse2(const uint8_t* a, ptrdiff_t a_pitch, const uint8_t* b, ptrdiff_t b_pitch, int32_t rows) {
  __m128i acc = _mm_setzero_si128();
  for (int32_t y = 0; y < rows; ++y) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + y * a_pitch));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + y * b_pitch));
    acc = _mm_add_epi64(acc, _mm_sad_epu8(va, vb));
  }
  return static_cast<uint32_t>(_mm_cvtsi128_si32(acc) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(acc, acc)));
}

}  // namespace strovex_stream
