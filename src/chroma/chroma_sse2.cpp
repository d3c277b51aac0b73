#include "chroma/chroma.h"
#include "frame/simd_sse2.h"

namespace strovex {

namespace {

// No per-byte branch: whole 16-byte blocks and at most one 8-byte block per
// line, so the in-place Planar420 correction runs at about the speed of
// copying the chroma block.
void ChromaAverageLinesSse2(const uint8_t* above, uint8_t* out, ptrdiff_t stride, ptrdiff_t count, ptrdiff_t n) {
  for (ptrdiff_t k = 0; k < count; ++k, above += 2 * stride, out += 2 * stride) {
    const uint8_t* below = above + 2 * stride;
    ptrdiff_t i = 0;
    for (; i + 16 <= n; i += 16) sse2::Store(out + i, sse2::AverageCeil(sse2::Load(above + i), sse2::Load(below + i)));
    // A chroma pitch is a multiple of 8 on this path: the last block may be 8.
    if (i + 8 <= n) {
      sse2::Store8(out + i, sse2::AverageCeil(sse2::Load8(above + i), sse2::Load8(below + i)));
    }
  }
}

// Luma and chroma of whole lines at once: the luma bytes are merged back by
// mask rather than skipped, so the loop has no per-pixel branch.
static inline void MixGroup(const uint8_t* ref_a, const uint8_t* ref_b, uint8_t* out, ptrdiff_t stride, ptrdiff_t n) {
  const __m128i chroma = _mm_set1_epi16(static_cast<int16_t>(0xFF00));  // odd bytes
  uint8_t* l1 = out;
  uint8_t* l2 = out + stride;
  uint8_t* l3 = out + 2 * stride;
  for (ptrdiff_t i = 0; i + 16 <= n; i += 16) {
    const __m128i a = sse2::Load(ref_a + i), b = sse2::Load(ref_b + i);
    const __m128i a1 = sse2::Half(a), a2 = sse2::Quarter(a), b2 = sse2::Quarter(b);
    // Subtracting a2 before adding b2 keeps every step inside 0..253.
    const __m128i v1 = _mm_adds_epu8(_mm_adds_epu8(a1, a2), b2);
    const __m128i v2 = _mm_adds_epu8(_mm_subs_epu8(v1, a2), b2);
    const __m128i v3 = _mm_adds_epu8(_mm_subs_epu8(v2, a2), b2);
    sse2::Store(l1 + i, _mm_or_si128(_mm_andnot_si128(chroma, sse2::Load(l1 + i)), _mm_and_si128(chroma, v1)));
    sse2::Store(l2 + i, _mm_or_si128(_mm_andnot_si128(chroma, sse2::Load(l2 + i)), _mm_and_si128(chroma, v2)));
    sse2::Store(l3 + i, _mm_or_si128(_mm_andnot_si128(chroma, sse2::Load(l3 + i)), _mm_and_si128(chroma, v3)));
  }
}

void ChromaMixLinesSse2(const uint8_t* ref, uint8_t* out, ptrdiff_t stride, ptrdiff_t count, ptrdiff_t n) {
  for (ptrdiff_t k = 0; k < count; ++k)
    MixGroup(ref + 4 * k * stride, ref + (4 * k + 4) * stride, out + 4 * k * stride, stride, n);
}

}  // namespace

const ChromaKernels kChromaSse2 = {ChromaAverageLinesSse2, ChromaMixLinesSse2};

}  // namespace strovex
