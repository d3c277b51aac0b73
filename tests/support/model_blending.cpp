/*
 * Blends each interior line with the lines above and below it, using the rounding of the chosen
 * path. The picture is first split into planes, one for Packed422 and three for Planar420, which
 * then share one loop. Neighbours come from src, so src and dst must be separate buffers.
 */
#include "support/model_blending.h"

#include <string.h>

namespace strovex_test {

uint8_t ModelBlend(Path path, bool planar_chroma, uint8_t a, uint8_t c, uint8_t b) {
  if (path == Path::Portable) return static_cast<uint8_t>((a + 2 * c + b) / 4);
  // Truncating each term loses more: 3, 3, 3 gives 0 + 1 + 0 = 1, where the portable formula gives
  // 3.
  if (path == Path::Mmx || planar_chroma) return static_cast<uint8_t>(a / 4 + c / 2 + b / 4);
  const int m = (a + b + 1) / 2;
  // Two averages that round up: above 0, centre 1, below 0 gives 1, where the other formulas give
  // 0.
  return static_cast<uint8_t>((c + m + 1) / 2);
}

namespace {

struct Plane {
  size_t start;
  int lines;
  size_t stride;       // bytes from line to line
  size_t blend_bytes;  // bytes of an interior line the path writes
  bool chroma;
};

}  // namespace

void ModelBlending(Path path, const Geometry& g, const uint8_t* src, uint8_t* dst) {
  if (g.width <= 0 || g.height <= 0 || g.pitch < g.width) return;
  const size_t w = static_cast<size_t>(g.width), p = static_cast<size_t>(g.pitch);
  std::vector<Plane> planes;
  if (g.layout == Layout::Planar420) {
    if (g.height % 2 || g.pitch % 2) return;
    const size_t luma = static_cast<size_t>(g.height) * p;
    const bool vector = path != Path::Portable;
    // Vector paths also blend the padding between width and pitch; the portable path leaves it
    // unwritten on interior lines.
    planes.push_back({0, g.height, p, vector ? p : w, false});
    planes.push_back({luma, g.height / 2, p / 2, vector ? p / 2 : w / 2, true});
    planes.push_back({luma + luma / 4, g.height / 2, p / 2, vector ? p / 2 : w / 2, true});
  } else {
    planes.push_back({0, g.height, 2 * p, 2 * w, false});
  }
  for (const Plane& pl : planes) {
    const uint8_t* s = src + pl.start;
    uint8_t* d = dst + pl.start;
    const size_t last = static_cast<size_t>(pl.lines - 1) * pl.stride;
    // The outer lines are copied over the full stride on every path; with a single line both
    // copies hit the same bytes.
    memcpy(d, s, pl.stride);
    memcpy(d + last, s + last, pl.stride);
    for (int y = 1; y <= pl.lines - 2; ++y) {
      const size_t at = static_cast<size_t>(y) * pl.stride;
      for (size_t x = 0; x < pl.blend_bytes; ++x)
        d[at + x] = ModelBlend(path, pl.chroma, s[at - pl.stride + x], s[at + x], s[at + pl.stride + x]);
    }
  }
}

}  // namespace strovex_test
