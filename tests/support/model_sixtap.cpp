#include "support/model_sixtap.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

namespace strovex_test {

namespace {

// a / b rounded toward minus infinity, b > 0.
int FloorDiv(int a, int b) {
  const int q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

bool IsKept(int y, bool even_kept) { return (y % 2 == 0) == even_kept; }

// Rebuilds bytes [0, bytes) of line r: every byte of a Planar420 line, or
// pixel by pixel (luma at even bytes, chroma following it) in Packed422.
void FilterLine(Layout layout, const uint8_t* src, uint8_t* dst, ptrdiff_t stride, int r, ptrdiff_t bytes) {
  const uint8_t* line = src + r * stride;
  auto tap = [&](int d, ptrdiff_t x) { return static_cast<int>(line[d * stride + x]); };
  const ptrdiff_t step = layout == Layout::Planar420 ? 1 : 2;
  for (ptrdiff_t x = 0; x < bytes; x += step) {
    const int c = ModelSixTapValue(tap(-1, x), tap(-3, x), tap(-5, x), tap(1, x), tap(3, x), tap(5, x));
    const int o = tap(0, x);
    const bool keep = ModelKeepsWoven(c, o);
    dst[r * stride + x] = static_cast<uint8_t>(keep ? o : c);
    if (layout == Layout::Packed422)
      dst[r * stride + x + 1] = static_cast<uint8_t>(keep ? tap(0, x + 1) : (tap(-1, x + 1) + tap(1, x + 1)) / 2);
  }
}

}  // namespace

int ModelSixTapValue(int a1, int a3, int a5, int b1, int b3, int b5) {
  const int sum = 36 * (a1 + b1) - 5 * (a3 + b3) + (a5 + b5);
  return std::min(255, std::max(0, FloorDiv(sum, 64)));
}

int ModelAgreementThreshold(int c) {
  const int m = std::min(c, 255 - c);
  return (1280 - 5 * m) / 64;
}

bool ModelKeepsWoven(int c, int o) { return abs(c - o) < ModelAgreementThreshold(c); }

std::vector<int> ModelBandLines(Path path, Layout, int32_t height, int32_t top_field) {
  const bool even_kept = (top_field & 0xFF) != 0;
  std::vector<int> lines;
  if (path == Path::Portable) {
    for (int y = 5; y <= height - 6; ++y)
      if (!IsKept(y, even_kept)) lines.push_back(y);
    return lines;
  }
  const int n = FloorDiv(height - 10, 2);
  for (int k = 0; k < n; ++k) lines.push_back((even_kept ? 5 : 6) + 2 * k);
  return lines;
}

void ModelSixTap(Path path, const Geometry& g, int32_t top_field, const uint8_t* src, uint8_t* dst) {
  if (g.width <= 0 || g.height <= 0 || g.pitch < g.width) return;
  if (g.layout == Layout::Planar420 && (g.height % 2 || g.pitch % 2)) return;
  const int group = strovex::PathGroup(path);
  if (g.width % group || g.pitch % group) path = Path::Portable;
  const bool even_kept = (top_field & 0xFF) != 0;
  const int h = g.height;
  const ptrdiff_t stride = g.Stride(), n = g.LineBytes();
  const std::vector<int> band = ModelBandLines(path, g.layout, h, top_field);
  // The portable band, lines 5 .. h - 6: kept lines copied, missing lines
  // filtered, picture bytes only.
  auto portable_band = [&] {
    for (int y = 5; y <= h - 6; ++y) {
      if (IsKept(y, even_kept))
        memcpy(dst + y * stride, src + y * stride, n);
      else
        FilterLine(g.layout, src, dst, stride, y, n);
    }
  };

  if (g.layout == Layout::Planar420) {
    if (path == Path::Portable) {
      // Five lines at each end (whole pitch) and the chroma block are copied.
      for (int y = 0; y < h; ++y)
        if (y < 5 || y >= h - 5) memcpy(dst + y * stride, src + y * stride, stride);
      memcpy(dst + h * stride, src + h * stride, g.Bytes() - h * stride);
      portable_band();
      return;
    }
    // The whole picture is copied, then the band lines are filtered: over
    // the whole pitch on MMX, over the picture bytes on SSE2.
    memcpy(dst, src, g.Bytes());
    for (int r : band) FilterLine(g.layout, src, dst, stride, r, path == Path::Mmx ? stride : n);
    return;
  }

  // Packed422 margins: kept lines copied, missing lines doubled from the kept
  // line above (even lines kept) or below; a missing last line takes the line
  // above, and a lone missing line keeps itself.
  const int margin = path == Path::Portable ? 5 : 6;
  auto margin_line = [&](int y) {
    int from = y;
    if (!IsKept(y, even_kept)) {
      from = even_kept ? y - 1 : y + 1;
      if (from >= h) from = y - 1;
      if (from < 0) from = y;
    }
    memcpy(dst + y * stride, src + from * stride, n);
  };
  for (int y = 0; y < std::min(margin, h); ++y) margin_line(y);
  for (int y = std::max(0, h - margin); y < h; ++y) margin_line(y);
  if (path == Path::Portable) {
    portable_band();
    return;
  }
  // Vector paths: each band line filtered over its whole stride, then the
  // kept line below it copied.
  for (int r : band) {
    FilterLine(g.layout, src, dst, stride, r, stride);
    memcpy(dst + (r + 1) * stride, src + (r + 1) * stride, n);
  }
}

}  // namespace strovex_test
