// One sample of the adaptive chroma step (adaptive_chroma.h), for the
// portable row and the vector rows' first and last samples. `Isa` is the
// width of the vector file that calls it (void: the portable row), so that
// each file has a copy of its own: a copy that the compiler keeps out of
// line in an AVX2 file is never the one another file calls.
#ifndef STROVEX_STREAM_CHROMA_ADAPTIVE_CHROMA_SAMPLE_H
#define STROVEX_STREAM_CHROMA_ADAPTIVE_CHROMA_SAMPLE_H

#include "chroma/adaptive_chroma.h"

namespace strovex_stream {

template <typename Isa>
inline int ChromaAbsDiff(int a, int b) {
  return a > b ? a - b : b - a;
}

// The centre where the neighbour's other field lies beyond the woven one:
// the woven sample moved a quarter of its change against the neighbour's
// further, (5 W - W' + 2) / 4 rounded down, within 0..255 (written with
// shifts of non-negative values only).
template <typename Isa>
inline int ChromaExtrapolated(int v, int nv) {
  const int c = v >= nv ? v + ((v - nv + 2) >> 2) : v - ((nv - v + 1) >> 2);
  return c < 0 ? 0 : c > 255 ? 255 : c;
}

// The kept lines' part of the limit from their summed change: 3/8 of it
// with the averaged centre, 9/16 with the extrapolated one.
template <typename Isa>
inline int ChromaKeptLimit(int sum, bool average) {
  return average ? (3 * sum) >> 3 : (9 * sum) >> 4;
}

template <typename Isa>
inline void AdaptiveChromaSample(const AdaptiveChromaLine& l, int32_t x) {
  const int a = l.above[x], b = l.below[x], v = l.woven[x], nv = l.n_woven[x];
  const int d_own = ChromaAbsDiff<Isa>(v, nv) >> 1;
  const bool average = l.average_centre != 0;
  const int d_kept =
      ChromaKeptLimit<Isa>(ChromaAbsDiff<Isa>(a, l.n_above[x]) + ChromaAbsDiff<Isa>(b, l.n_below[x]), average);
  const int d = d_own > d_kept ? d_own : d_kept;
  const int centre = average ? (v + nv + 1) >> 1 : ChromaExtrapolated<Isa>(v, nv);
  int cost = ChromaAbsDiff<Isa>(a, b);
  int s = (a + b + 1) >> 1;
  if (x > 0 && x + 1 < l.width) {
    const int a1 = l.above[x - 1], b1 = l.below[x + 1];
    const int c1 = ChromaAbsDiff<Isa>(a1, b1) + 4;
    if (c1 < cost) {
      cost = c1;
      s = (a1 + b1 + 1) >> 1;
    }
    const int a2 = l.above[x + 1], b2 = l.below[x - 1];
    if (ChromaAbsDiff<Isa>(a2, b2) + 4 < cost) s = (a2 + b2 + 1) >> 1;
  }
  const int lo = centre - d < 0 ? 0 : centre - d;
  const int hi = centre + d > 255 ? 255 : centre + d;
  l.dst[x] = static_cast<uint8_t>(s < lo ? lo : s > hi ? hi : s);
}

}  // namespace strovex_stream

#endif
