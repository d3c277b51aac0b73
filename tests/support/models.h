// Scalar models of each path's stated arithmetic, written from the
// operation's rules line by line and byte by byte, independent of the
// library's code. One function per operation: (path, layout, arguments).
#ifndef STROVEX_TESTS_MODELS_H
#define STROVEX_TESTS_MODELS_H

#include <stdint.h>

#include "support/picture.h"

namespace strovex_test {

// The average of two bytes on `path`: floor, halves or ceil.
uint8_t ModelAverage(Path path, uint8_t a, uint8_t b);

// Line doubling into `dst` (which keeps whatever the path does not write).
void ModelDoubleLine(Path path, const Geometry& g, int32_t top_field, const uint8_t* src, uint8_t* dst);

}  // namespace strovex_test

#endif
