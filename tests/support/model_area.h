// Scalar models of the area-based deinterlacer, one per path, written from
// the operation's rules pixel by pixel (see model_area.cpp).
#ifndef STROVEX_TESTS_MODEL_AREA_H
#define STROVEX_TESTS_MODEL_AREA_H

#include <stdint.h>

#include "support/picture.h"

namespace strovex_test {

// The variant of `path` for this call, into `dst` (which keeps whatever the
// path does not write). Includes the documented choices outside the
// supported ranges: the vector paths then give the portable picture.
void ModelAreaBased(Path path, const Geometry& g, int32_t edge_weight, int32_t comb_threshold, int32_t top_field,
                    const uint8_t* src, uint8_t* dst);

// True when a vector path runs its own arithmetic for these arguments
// rather than the portable variant.
bool AreaBasedVectorSupports(Path path, const Geometry& g, int32_t edge_weight, int32_t comb_threshold);

}  // namespace strovex_test

#endif
