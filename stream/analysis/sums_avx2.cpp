#include <immintrin.h>

#include "analysis/sums_x86.h"

namespace strovex_stream {

namespace {

struct V256 {
  using T = __m256i;
  static constexpr int kBytes = 32;
  static T Zero() { return _mm256_setzero_si256(); }
  static T Set1(uint8_t v) { return _mm256_set1_epi8(static_cast<char>(v)); }
  static T Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static T And(T a, T b) { return _mm256_and_si256(a, b); }
  static T AndNot(T mask, T b) { return _mm256_andnot_si256(mask, b); }
  static T Or(T a, T b) { return _mm256_or_si256(a, b); }
  static T Avg(T a, T b) { return _mm256_avg_epu8(a, b); }
  static T SubsU8(T a, T b) { return _mm256_subs_epu8(a, b); }
  static T MaxU8(T a, T b) { return _mm256_max_epu8(a, b); }
  static T CmpEq8(T a, T b) { return _mm256_cmpeq_epi8(a, b); }
  static T Sub8(T a, T b) { return _mm256_sub_epi8(a, b); }
  static T Sad(T a, T b) { return _mm256_sad_epu8(a, b); }
  static T Add64(T a, T b) { return _mm256_add_epi64(a, b); }
  static uint64_t Sum(T v) {
    return V128::Sum(_mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
  }
};

}  // namespace

void FieldSumsAvx2(const LumaPlane& cur, const LumaPlane& prev, int32_t width, int32_t height, uint32_t gate,
                   FieldSums* out) {
  FrameSumsAnyStep<V256>(cur, prev, width, height, gate, out);
}

}  // namespace strovex_stream
