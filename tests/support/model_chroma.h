// Scalar model of chroma correction, per path, written from the operation's
// rules independently of the library's code.
#ifndef STROVEX_TESTS_MODEL_CHROMA_H
#define STROVEX_TESTS_MODEL_CHROMA_H

#include <stdint.h>

#include "support/picture.h"

namespace strovex_test {

// The Packed422 chroma byte t lines (1..3) below reference byte A, with the
// next reference byte B, on `path`.
uint8_t ModelChromaMix(Path path, int t, uint8_t a, uint8_t b);

// Chroma correction: reads `src`, writes the bytes the path writes into
// `dst`, which keeps everything else. `src` may equal `dst`.
void ModelChromaCorrection(Path path, const Geometry& g, int32_t top_field, const uint8_t* src, uint8_t* dst);

}  // namespace strovex_test

#endif
