// Scalar model of vertical blending, per path, written from the operation's
// rules independently of the library's code.
#ifndef STROVEX_TESTS_MODEL_BLENDING_H
#define STROVEX_TESTS_MODEL_BLENDING_H

#include <stdint.h>

#include "support/picture.h"

namespace strovex_test {

// The blend of above, centre and below on `path`; `planar_chroma` selects the
// formula of the Planar420 chroma planes (which differs on SSE2).
uint8_t ModelBlend(Path path, bool planar_chroma, uint8_t a, uint8_t c, uint8_t b);

// Vertical blending into `dst` (which keeps whatever the path does not write).
void ModelBlending(Path path, const Geometry& g, const uint8_t* src, uint8_t* dst);

}  // namespace strovex_test

#endif
