// Small AVX2 helpers shared by the AVX2 kernels. Include only from _avx2.cpp
// files: every other file is built without AVX, and a helper inlined there
// would carry AVX instructions into code that runs on any processor.
// Loads and stores are unaligned, as in simd_sse2.h.
//
// A 256-bit register is two 128-bit lanes: byte shuffles, packs, unpacks
// and alignr work within each lane. A kernel that widens with unpack and
// narrows with pack keeps every byte in its lane and so in place; one that
// needs bytes to cross lanes says so.
#ifndef STROVEX_FRAME_SIMD_AVX2_H
#define STROVEX_FRAME_SIMD_AVX2_H

#include <immintrin.h>
#include <stdint.h>

namespace strovex {
namespace avx2 {

static inline __m256i Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
static inline void Store(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// The 16-byte forms, for the single group that ends a line of an odd
// number of 16-byte groups.
static inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
static inline void Store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

}  // namespace avx2
}  // namespace strovex

#endif
