// Small SSE2 helpers shared by the SSE2 kernels. Include only from _sse2.cpp
// files (see simd_mmx.h). Loads and stores are unaligned: a result never
// depends on where the caller's buffers start, and on aligned data they cost
// the same as aligned accesses.
#ifndef STROVEX_FRAME_SIMD_SSE2_H
#define STROVEX_FRAME_SIMD_SSE2_H

#include <emmintrin.h>
#include <stdint.h>

namespace strovex {
namespace sse2 {

static inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
static inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Non-temporal store where the destination allows it (16-byte aligned),
// otherwise a plain unaligned store. Callers that use it end with
// _mm_sfence().
static inline void StoreStream(uint8_t* p, __m128i v) {
  if ((reinterpret_cast<uintptr_t>(p) & 15) == 0)
    _mm_stream_si128(reinterpret_cast<__m128i*>(p), v);
  else
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

}  // namespace sse2
}  // namespace strovex

#endif
