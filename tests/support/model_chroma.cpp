/*
 * Interpolates chroma lines from their neighbours and otherwise writes only a few copied chroma
 * lines. ModelChromaCorrection screens the geometry and passes it to one routine per layout; each
 * routine splits into a portable and a vector form, which differ in rounding and in the lines and
 * bytes they write. An interpolated line never serves as a source for another, so source and
 * destination may be the same buffer.
 */
#include "support/model_chroma.h"

#include <string.h>

#include <algorithm>

#include "support/models.h"

namespace strovex_test {

namespace {

uint8_t AddSaturate(int x, int y) { return static_cast<uint8_t>(std::min(255, x + y)); }
uint8_t SubSaturate(int x, int y) { return static_cast<uint8_t>(std::max(0, x - y)); }

void Planar420(Path path, const Geometry& g, int32_t top_field, const uint8_t* src, uint8_t* dst) {
  const size_t p = static_cast<size_t>(g.pitch), L = static_cast<size_t>(g.height) * p;
  const size_t cp = p / 2, cw = static_cast<size_t>(g.width) / 2;
  const int lines = g.height / 2;
  const size_t plane1 = L, plane2 = L + L / 4;
  const int low = top_field & 0xFF;
  if (path == Path::Portable) {
    // Any nonzero low byte rebuilds the odd lines (0 and 1 as stated; the
    // other values as this library documents).
    const int parity = low != 0 ? 1 : 0;
    for (size_t plane : {plane1, plane2})
      for (int r = 1; r <= lines - 2; ++r) {
        if (r % 2 != parity) continue;
        for (size_t j = 0; j < cw; ++j)
          dst[plane + r * cp + j] = ModelAverage(path, src[plane + (r - 1) * cp + j], src[plane + (r + 1) * cp + j]);
      }
    return;
  }
  const size_t last = static_cast<size_t>(lines - 1) * cp;
  memmove(dst + plane1, src + plane1, cp);
  // Moves p bytes, which is two chroma lines: the last line of plane 1 and the first line of plane
  // 2, which directly follows it.
  memmove(dst + plane1 + last, src + plane1 + last, p);
  memmove(dst + plane2 + last, src + plane2 + last, cp);
  const int n = (g.height >> 2) - 1;
  if (n <= 0) return;
  const int r0 = low != 0 ? 1 : 2;
  for (size_t plane : {plane2, plane1})
    for (int k = 0; k < n; ++k) {
      const size_t r = static_cast<size_t>(r0) + 2 * static_cast<size_t>(k);
      for (size_t j = 0; j < cp; ++j)
        dst[plane + r * cp + j] = ModelAverage(path, src[plane + (r - 1) * cp + j], src[plane + (r + 1) * cp + j]);
    }
}

void Packed422(Path path, const Geometry& g, int32_t top_field, const uint8_t* src, uint8_t* dst) {
  const size_t S = 2 * static_cast<size_t>(g.pitch);
  const bool nonzero = (top_field & 0xFF) != 0;
  const int h = g.height;
  if (path == Path::Portable) {
    for (int i = nonzero ? 1 : 4; i <= h - 5; ++i) {
      int A;
      if (nonzero) {
        if (i % 4 == 0) continue;
        A = 4 * (i / 4);
      } else {
        if (i % 4 == 3) continue;
        A = 4 * (i / 4) - 1;
      }
      const int B = A + 4, t = i - A;
      for (int x = 0; x < g.width; ++x) {
        const size_t off = 2 * static_cast<size_t>(x) + 1;
        dst[i * S + off] = ModelChromaMix(path, t, src[A * S + off], src[B * S + off]);
      }
    }
    return;
  }
  const int n = (h >> 2) - 1;
  const int a0 = nonzero ? 0 : 3;
  for (int k = 0; k < n; ++k) {
    const int A = a0 + 4 * k, B = A + 4;
    for (size_t x = 0; x < S; ++x) {
      if (x % 2 == 0) continue;  // luma: written back as it is
      const int a = src[A * S + x], b = src[B * S + x];
      const int a1 = a / 2, a2 = a / 4, b2 = b / 4;
      // Each further line swaps a quarter of a for a quarter of b. With a = 100 and b = 200 the
      // lines are 125, 150, 175; with both at 255 the truncated parts give 253, not 255.
      const uint8_t v1 = AddSaturate(AddSaturate(a1, a2), b2);
      const uint8_t v2 = AddSaturate(SubSaturate(v1, a2), b2);
      const uint8_t v3 = AddSaturate(SubSaturate(v2, a2), b2);
      dst[(A + 1) * S + x] = v1;
      dst[(A + 2) * S + x] = v2;
      dst[(A + 3) * S + x] = v3;
    }
  }
}

}  // namespace

uint8_t ModelChromaMix(Path path, int t, uint8_t a, uint8_t b) {
  if (path == Path::Portable) return static_cast<uint8_t>(((4 - t) * a + t * b) / 4);
  const int a1 = a / 2, a2 = a / 4, b2 = b / 4;
  return static_cast<uint8_t>(a1 + a2 + b2 - (t - 1) * a2 + (t - 1) * b2);
}

void ModelChromaCorrection(Path path, const Geometry& g, int32_t top_field, const uint8_t* src, uint8_t* dst) {
  if (g.width <= 0 || g.height <= 0 || g.pitch < g.width) return;
  if (g.layout == Layout::Planar420) {
    if (g.height % 2 || g.pitch % 2) return;
    Planar420(path, g, top_field, src, dst);
  } else {
    Packed422(path, g, top_field, src, dst);
  }
}

}  // namespace strovex_test
