#include <emmintrin.h>

#include "mocomp/mocomp_x86.h"

namespace strovex_stream {

void MissingRunSse2(const MissingRun& r, int32_t x0, int32_t x1, int32_t width, uint8_t* out) {
  MissingRunVector<sse2::Bytes<16, sse2::Sse2File>, sse2::Bytes<8, sse2::Sse2File>, sse2::Bytes<8, sse2::Sse2File>>(
      r, x0, x1, width, out);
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
