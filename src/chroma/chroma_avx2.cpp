// Chroma correction, AVX2: the bytes of the SSE2 paths, 32 bytes per step.
// Every step works byte by byte, so a 32-byte step gives the bytes of two
// 16-byte steps of the SSE2 path; a line of an odd number of 16-byte groups
// ends with one 16-byte step, and a Planar420 chroma line (a multiple of 8
// bytes) with one 8-byte step where 8 bytes remain.
#include "chroma/chroma.h"
#include "frame/simd_avx2.h"

namespace strovex {

namespace {

// The three rewritten lines of one step: a1 + a2 + b2, then twice - a2 + b2
// (subtracting first, so no step saturates), merged into the luma of dst by
// mask.
template <typename O>
static inline void MixStep(const uint8_t* ref_a, const uint8_t* ref_b, uint8_t* l1, ptrdiff_t stride) {
  typedef typename O::V V;
  const V chroma = O::Set16(static_cast<short>(0xFF00));  // odd bytes
  const V low6 = O::Set8(0x3F), low7 = O::Set8(0x7F);
  const V a = O::Load(ref_a), b = O::Load(ref_b);
  const V a1 = O::And(O::template Srli16<1>(a), low7);
  const V a2 = O::And(O::template Srli16<2>(a), low6);
  const V b2 = O::And(O::template Srli16<2>(b), low6);
  const V v1 = O::AddsU8(O::AddsU8(a1, a2), b2);
  const V v2 = O::AddsU8(O::SubsU8(v1, a2), b2);
  const V v3 = O::AddsU8(O::SubsU8(v2, a2), b2);
  uint8_t* l2 = l1 + stride;
  uint8_t* l3 = l2 + stride;
  O::Store(l1, O::Blend(chroma, v1, O::Load(l1)));
  O::Store(l2, O::Blend(chroma, v2, O::Load(l2)));
  O::Store(l3, O::Blend(chroma, v3, O::Load(l3)));
}

// Planar420: the rounding-up average of the lines above and below.
void ChromaAverageLinesAvx2(const uint8_t* above, uint8_t* out, ptrdiff_t stride, ptrdiff_t count, ptrdiff_t n) {
  for (ptrdiff_t k = 0; k < count; ++k, above += 2 * stride, out += 2 * stride) {
    const uint8_t* below = above + 2 * stride;
    ptrdiff_t i = 0;
    for (; i + 32 <= n; i += 32) avx2::Store(out + i, _mm256_avg_epu8(avx2::Load(above + i), avx2::Load(below + i)));
    if (i + 16 <= n) {
      avx2::Store16(out + i, _mm_avg_epu8(avx2::Load16(above + i), avx2::Load16(below + i)));
      i += 16;
    }
    if (i + 8 <= n) {
      const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(above + i));
      const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(below + i));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_avg_epu8(a, b));
    }
  }
}

// Packed422: the three mixes of each group of lines.
void ChromaMixLinesAvx2(const uint8_t* ref, uint8_t* out, ptrdiff_t stride, ptrdiff_t count, ptrdiff_t n) {
  for (ptrdiff_t k = 0; k < count; ++k) {
    const uint8_t* a = ref + 4 * k * stride;
    const uint8_t* b = a + 4 * stride;
    uint8_t* l1 = out + 4 * k * stride;
    ptrdiff_t i = 0;
    for (; i + 32 <= n; i += 32) MixStep<avx2::Vec32>(a + i, b + i, l1 + i, stride);
    if (i + 16 <= n) MixStep<avx2::Vec16>(a + i, b + i, l1 + i, stride);
  }
}

}  // namespace

const ChromaKernels kChromaAvx2 = {ChromaAverageLinesAvx2, ChromaMixLinesAvx2};

}  // namespace strovex
