#include "chroma/adaptive_chroma.h"

#include "chroma/adaptive_chroma_sample.h"

namespace strovex_stream {

void AdaptiveChromaLinePortable(const AdaptiveChromaLine& l) {
  for (int32_t x = 0; x < l.width; ++x) AdaptiveChromaSample(l, x);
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
