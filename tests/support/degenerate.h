// Arguments that describe no usable picture, for the operations whose calls
// must then write nothing.
#ifndef STROVEX_TESTS_DEGENERATE_H
#define STROVEX_TESTS_DEGENERATE_H

#include <stdint.h>

#include <functional>
#include <string>

#include "support/picture.h"

namespace strovex_test {

// A call of one variant with the given width, height and pitch; `prev` is a
// second input picture for the operations that take one.
using SizedCall = std::function<void(const uint8_t* src, const uint8_t* prev, uint8_t* dst, int32_t width,
                                     int32_t height, int32_t pitch)>;

// Runs `call` on guarded buffers for each size that breaks the argument
// rules in `layout` (non-positive sizes, pitch below width, extreme values;
// in Planar420 also odd heights and pitches) and checks that dst kept its
// canary. With `single_line_too` a picture of one line counts as such a
// size in Packed422 as well.
void ExpectDegenerateSizesWriteNothing(Layout layout, const std::string& name, const SizedCall& call,
                                       bool single_line_too = false);

}  // namespace strovex_test

#endif
