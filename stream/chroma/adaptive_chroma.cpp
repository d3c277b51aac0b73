#include "chroma/adaptive_chroma.h"

#include "chroma/adaptive_chroma_sample.h"

namespace strovex_stream {

namespace {

inline int Abs(int v) { return v < 0 ? -v : v; }

// Samples 1 .. width - 2, where both slanted directions exist, without
// branches (the compiler can vectorize this loop where the target has
// vectors), one copy per centre so that no test is left in the loop.
template <bool kAverage>
void AdaptiveChromaInner(const AdaptiveChromaLine& l) {
  // Locals, so that the stores (dst may be the woven line) cannot change
  // where the loop reads.
  const uint8_t* const above = l.above;
  const uint8_t* const below = l.below;
  const uint8_t* const woven = l.woven;
  const uint8_t* const n_above = l.n_above;
  const uint8_t* const n_below = l.n_below;
  const uint8_t* const n_woven = l.n_woven;
  uint8_t* const dst = l.dst;
  const int32_t w = l.width;
  for (int32_t x = 1; x < w - 1; ++x) {
    const int a = above[x], b = below[x], v = woven[x], nv = n_woven[x];
    const int d_own = Abs(v - nv) >> 1;
    const int d_kept = ChromaKeptLimit<void>(Abs(a - n_above[x]) + Abs(b - n_below[x]), kAverage);
    const int d = d_own > d_kept ? d_own : d_kept;
    const int centre = kAverage ? (v + nv + 1) >> 1 : ChromaExtrapolated<void>(v, nv);
    const int a1 = above[x - 1], b1 = below[x + 1], a2 = above[x + 1], b2 = below[x - 1];
    const int c0 = Abs(a - b), c1 = Abs(a1 - b1) + 4, c2 = Abs(a2 - b2) + 4;
    const bool take1 = c1 < c0;
    const int cost = take1 ? c1 : c0;
    int s = take1 ? (a1 + b1 + 1) >> 1 : (a + b + 1) >> 1;
    s = c2 < cost ? (a2 + b2 + 1) >> 1 : s;
    const int lo = centre - d < 0 ? 0 : centre - d;
    const int hi = centre + d > 255 ? 255 : centre + d;
    dst[x] = static_cast<uint8_t>(s < lo ? lo : s > hi ? hi : s);
  }
}

}  // namespace

// The first and last sample through the sample function, the samples
// between by the loop above.
void AdaptiveChromaLinePortable(const AdaptiveChromaLine& l) {
  const int32_t w = l.width;
  if (w <= 0) return;
  AdaptiveChromaSample<void>(l, 0);
  if (l.average_centre != 0)
    AdaptiveChromaInner<true>(l);
  else
    AdaptiveChromaInner<false>(l);
  if (w > 1) AdaptiveChromaSample<void>(l, w - 1);
}

const KernelRow<AdaptiveChromaLineFn> kAdaptiveChromaLineRows[STROVEX_STREAM_X86 ? 3 : 1] = {
    {Level::Portable, AdaptiveChromaLinePortable, "portable"},
#if STROVEX_STREAM_X86
    {Level::Sse2, AdaptiveChromaLineSse2, "sse2"},
    {Level::Avx2, AdaptiveChromaLineAvx2, "avx2"},
#endif
};

void AdaptiveChroma(const AdaptiveChromaCall& c) {
  if (c.neighbour == nullptr || c.neighbour_time == NeighbourTime::None) return;
  const int32_t lines = c.height / 2;
  const int32_t cw = c.width / 2;
  if (lines < 2 || cw <= 0) return;
  const ptrdiff_t cp = c.pitch / 2;
  const size_t luma = static_cast<size_t>(c.height) * static_cast<size_t>(c.pitch);
  const AdaptiveChromaLineFn fn = PickKernel(kAdaptiveChromaLineRows).fn;
  // The neighbour's other field lies on the other side of the kept field
  // when the kept field comes first and the neighbour before, or the kept
  // field second and the neighbour after.
  const int32_t average_centre = c.kept_first == (c.neighbour_time == NeighbourTime::Before) ? 1 : 0;
  for (int plane = 0; plane < 2; ++plane) {
    const size_t base = luma + static_cast<size_t>(plane) * (luma / 4);
    const uint8_t* s = c.src + base;
    const uint8_t* n = c.neighbour + base;
    uint8_t* d = c.dst + base;
    for (int32_t r = c.keep_top ? 1 : 0; r < lines; r += 2) {
      const int32_t up = r > 0 ? r - 1 : r + 1;
      const int32_t down = r + 1 < lines ? r + 1 : r - 1;
      AdaptiveChromaLine line{s + up * cp, s + down * cp, s + r * cp, n + up * cp,   n + down * cp,
                              n + r * cp,  d + r * cp,    cw,         average_centre};
      fn(line);
    }
  }
}

}  // namespace strovex_stream
