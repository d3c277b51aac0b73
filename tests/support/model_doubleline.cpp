/*
 * Copies the kept field and fills each missing line with the average of its two neighbours, or
 * with its only neighbour at the picture's top or bottom edge. Copies cover the picture bytes, but
 * averaged lines cover the whole stride on the vector paths.
 */
#include <string.h>

#include "support/models.h"

namespace strovex_test {

// For 3 and 4 the results are 3, 3 and 4 in case order; for 3 and 5 they are 4, 3 and 4, because
// halving first loses both odd bits.
uint8_t ModelAverage(Path path, uint8_t a, uint8_t b) {
  switch (path) {
    case Path::Portable:
      return static_cast<uint8_t>((a + b) / 2);
    case Path::Mmx:
      return static_cast<uint8_t>(a / 2 + b / 2);
    case Path::Sse2:
      return static_cast<uint8_t>((a + b + 1) / 2);
  }
  return 0;
}

void ModelDoubleLine(Path path, const Geometry& g, int32_t top_field, const uint8_t* src, uint8_t* dst) {
  if (g.width <= 0 || g.height < 2 || g.pitch < g.width) return;
  if (g.layout == Layout::Planar420 && (g.height % 2 || g.pitch % 2)) return;
  const bool even_kept = (top_field & 0xFF) != 0;
  const ptrdiff_t S = g.Stride(), n = g.LineBytes();
  const ptrdiff_t averaged_bytes = path == Path::Portable ? n : S;
  const int h = g.height;
  auto copy = [&](int to, int from) { memcpy(dst + to * S, src + from * S, n); };
  auto average = [&](int to, int above, int below) {
    for (ptrdiff_t i = 0; i < averaged_bytes; ++i)
      dst[to * S + i] = ModelAverage(path, src[above * S + i], src[below * S + i]);
  };
  for (int y = 0; y < h; ++y) {
    const bool kept = (y % 2 == 0) == even_kept;
    if (kept)
      copy(y, y);
    else if (y == 0)
      copy(0, 1);
    else if (y == h - 1)
      copy(y, h - 2);
    else
      average(y, y - 1, y + 1);
  }
  if (g.layout == Layout::Planar420) {
    const size_t luma = static_cast<size_t>(h) * g.pitch;
    memcpy(dst + luma, src + luma, luma / 2);
  }
}

}  // namespace strovex_test
