// Scalar models of the six-tap field interpolation, one per path: the
// per-pixel rule, and which lines and bytes each path writes.
#ifndef STROVEX_TESTS_MODEL_SIXTAP_H
#define STROVEX_TESTS_MODEL_SIXTAP_H

#include <stdint.h>

#include <vector>

#include "support/picture.h"

namespace strovex_test {

// The interpolated value of the six kept samples at distance 1, 3, 5 above
// (a) and below (b) a missing sample.
int ModelSixTapValue(int a1, int a3, int a5, int b1, int b3, int b5);

// The agreement threshold for interpolated value c.
int ModelAgreementThreshold(int c);

// The output of a missing sample with interpolated value c and woven value o.
bool ModelKeepsWoven(int c, int o);

// The lines that `path` rebuilds with the filter, top to bottom.
std::vector<int> ModelBandLines(Path path, Layout layout, int32_t height, int32_t top_field);

// Six-tap field interpolation of `src` into `dst` as `path` does it; `dst`
// keeps whatever the path does not write. In place, pass a `dst` that holds
// a copy of `src`.
void ModelSixTap(Path path, const Geometry& g, int32_t top_field, const uint8_t* src, uint8_t* dst);

}  // namespace strovex_test

#endif
