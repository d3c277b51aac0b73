// Internal: the line-doubling driver that the path files share.
#ifndef STROVEX_FIELDFILTERS_DOUBLELINE_H
#define STROVEX_FIELDFILTERS_DOUBLELINE_H

#include <stdint.h>

#include "fieldfilters/fieldfilters.h"
#include "frame/dispatch.h"

namespace strovex {

// Runs line doubling with `vector_row` averaging whole lines in groups of
// `group` bytes, or the portable rows when `vector_row` is null. A vector
// call whose width or pitch is not a multiple of `group` runs the portable
// variant instead (the dispatcher never makes such a call).
int32_t DoubleLineRun(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t pitch, int32_t top_field,
                      Layout layout, AverageRowFn vector_row, int32_t group);

}  // namespace strovex

#endif
