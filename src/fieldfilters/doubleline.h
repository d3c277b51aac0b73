// Line doubling: the registry of its variants, the kernels of a vector
// implementation and the driver that runs them.
#ifndef STROVEX_FIELDFILTERS_DOUBLELINE_H
#define STROVEX_FIELDFILTERS_DOUBLELINE_H

#include <stddef.h>
#include <stdint.h>

#include "frame/registry.h"

namespace strovex {

// A vector implementation: `average_row` averages n bytes (a multiple of
// the row's group) of two lines into a third, with its path's rounding. The
// driver hands it whole lines, slack included.
struct DoubleLineKernels {
  void (*average_row)(const uint8_t* a, const uint8_t* b, uint8_t* out, ptrdiff_t n);
};

extern const DoubleLineKernels kDoubleLineMmx;
extern const DoubleLineKernels kDoubleLineSse2;

extern const Operation<DoubleLineKernels> kDoubleLine;

}  // namespace strovex

#endif
