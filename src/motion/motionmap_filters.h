// Internal: the SSE2 path's map filters, written once over the width W of
// simd_vec.h. motionmap_sse2.cpp instantiates them with sse2::Vec16,
// motionmap_avx2.cpp with avx2::Vec32 (a row of an odd number of 16-byte
// groups ending with one 16-byte step): the templates are static and every
// width is a type of one instruction set, so each file keeps its own
// copies built with its own flags. Flags are 0x00/0xFF; each row keeps its
// 16 border columns at both ends unfiltered.
#ifndef STROVEX_MOTION_MOTIONMAP_FILTERS_H
#define STROVEX_MOTION_MOTIONMAP_FILTERS_H

#include <stddef.h>
#include <stdint.h>

#include "frame/simd_vec.h"

namespace strovex {

// The filtered bytes of one step of width S at `p` (row `w` bytes long)
// into `t`: erosion sets a byte where 4 or more of it and its four
// neighbours are set, dilation where any is. With kSkipClear a clear step
// is stored clear without filtering: where the step's bytes of the three
// rows are clear, no byte of erosion can count more than two flags, and
// dilation sees at most the flags just left and right of the step. The
// AVX2 filters skip; the SSE2 ones filter every step: with the test, the
// SSE2 motion rows of the benchmark ran 4 to 8% slower.
template <bool kErode, bool kSkipClear, typename S>
static inline void FilterStep(const uint8_t* p, uint8_t* t, ptrdiff_t w) {
  const typename S::V a = S::Load(p), u = S::Load(p - w), d = S::Load(p + w);
  if (kSkipClear && S::IsZero(S::Or(S::Or(a, u), d)) && (kErode || (p[-1] | p[S::kBytes]) == 0)) {
    S::Store(t, S::Zero());
    return;
  }
  const typename S::V l = S::Load(p - 1), r = S::Load(p + 1);
  if (kErode) {
    // Adding five 0xFF bytes gives -n; set when n >= 4.
    const typename S::V sum = S::Add8(S::Add8(S::Add8(a, l), S::Add8(r, u)), d);
    S::Store(t, S::CmpGt8(S::Set8(-3), sum));
  } else {
    S::Store(t, S::Or(S::Or(S::Or(a, l), S::Or(r, u)), d));
  }
}

// Filters rows `first` to `last` of `from` into `to`, `w` bytes each.
template <bool kErode, bool kSkipClear, typename W>
static inline void FilterRows(const uint8_t* from, uint8_t* to, ptrdiff_t w, ptrdiff_t first, ptrdiff_t last) {
  typedef typename Width16<W>::T B;
  for (ptrdiff_t r = first; r <= last; ++r) {
    const uint8_t* f = from + r * w;
    uint8_t* t = to + r * w;
    B::Store(t, B::Load(f));
    B::Store(t + w - 16, B::Load(f + w - 16));
    EachStep<W, 16>(16, w - 16,
                    [=](auto step, ptrdiff_t c) { FilterStep<kErode, kSkipClear, decltype(step)>(f + c, t + c, w); });
  }
}

}  // namespace strovex

#endif
