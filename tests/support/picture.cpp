/*
 * Makes the pictures the tests feed to the operations and reports where two results differ. A
 * Geometry fixes buffer size and stride; FillPicture walks that buffer and asks a PatternSampler
 * for each byte, while MakeNeighbour derives a second picture from a first. Randomness comes from
 * Rng, seeded by the caller, so the same seed and geometry give the same bytes; the order of the
 * draws is part of that result. CompareBytes turns a mismatch into a message, using DescribeOffset
 * to name the place.
 */
#include "support/picture.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "support/variants.h"

namespace strovex_test {

const char* LayoutName(Layout l) { return l == Layout::Planar420 ? "Planar420" : "Packed422"; }
const char* PathName(Path p) {
  switch (p) {
    case Path::Portable:
      return "portable";
    case Path::Mmx:
      return "MMX";
    case Path::Sse2:
      return "SSE2";
  }
  return "?";
}

// Plain path name unless the instruction set ranks above the path: the MMX path with Avx2 gives
// "MMX-AVX2", with Mmx just "MMX". The comparison needs Path and Isa numbered in the same
// ascending order.
const char* ImplementationName(Path path, strovex::Isa isa) {
  if (static_cast<int>(isa) <= static_cast<int>(path)) return PathName(path);
  switch (isa) {
    case strovex::Isa::Avx2:
      return path == Path::Sse2 ? "SSE2-AVX2" : path == Path::Mmx ? "MMX-AVX2" : "portable-AVX2";
    case strovex::Isa::Sse2:
      return path == Path::Mmx ? "MMX-SSE2" : "portable-SSE2";
    case strovex::Isa::Mmx:
      return "portable-MMX";
    case strovex::Isa::Baseline:
      break;
  }
  return PathName(path);
}

size_t Geometry::Bytes() const {
  if (height <= 0 || pitch <= 0) return 0;
  // Widened before multiplying, so the product is not formed in int32_t. 720x576 at pitch 720
  // gives 622080 bytes in Planar420 and 829440 in Packed422.
  const size_t h = static_cast<size_t>(height), p = static_cast<size_t>(pitch);
  return layout == Layout::Planar420 ? 3 * h * p / 2 : h * 2 * p;
}

std::string Geometry::Describe() const {
  char b[96];
  snprintf(b, sizeof b, "%s %dx%d pitch %d", LayoutName(layout), width, height, pitch);
  return b;
}

std::string DescribeOffset(const Geometry& g, size_t offset) {
  char b[128];
  const size_t stride = static_cast<size_t>(g.Stride());
  if (g.layout == Layout::Packed422 || stride == 0) {
    const size_t line = stride ? offset / stride : 0, x = stride ? offset % stride : offset;
    snprintf(b, sizeof b, "line %zu byte %zu (%s%s)", line, x, x % 2 ? "chroma" : "luma",
             static_cast<ptrdiff_t>(x) >= g.LineBytes() ? ", slack" : "");
    return b;
  }
  const size_t luma = static_cast<size_t>(g.height) * stride;
  if (offset < luma) {
    const size_t x = offset % stride;
    snprintf(b, sizeof b, "luma line %zu byte %zu%s", offset / stride, x,
             static_cast<ptrdiff_t>(x) >= g.width ? " (slack)" : "");
    return b;
  }
  const size_t cp = stride / 2, plane_size = luma / 4;
  const size_t in_block = offset - luma;
  const size_t plane = plane_size ? in_block / plane_size : 0, in_plane = plane_size ? in_block % plane_size : in_block;
  const size_t x = cp ? in_plane % cp : 0;
  snprintf(b, sizeof b, "chroma plane %zu line %zu byte %zu%s", plane + 1, cp ? in_plane / cp : 0, x,
           static_cast<ptrdiff_t>(x) >= g.width / 2 ? " (slack)" : "");
  return b;
}

uint64_t Rng::Next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

const Pattern kAllPatterns[6] = {Pattern::Random, Pattern::SmoothNoise, Pattern::Comb,
                                 Pattern::Flat,   Pattern::Ramp,        Pattern::MovingBlocks};

const char* PatternName(Pattern p) {
  switch (p) {
    case Pattern::Random:
      return "random";
    case Pattern::SmoothNoise:
      return "smooth+noise";
    case Pattern::Comb:
      return "comb";
    case Pattern::Flat:
      return "flat";
    case Pattern::Ramp:
      return "ramp";
    case Pattern::MovingBlocks:
      return "blocks";
  }
  return "?";
}

namespace {

uint8_t Clamp(int v) { return static_cast<uint8_t>(std::min(255, std::max(0, v))); }

struct Rect {
  int x0, y0, w, h, value;
};

// One sample of a pattern. `x`, `y` are positions in the plane's own
// sample grid, `kind` 0 for luma, 1 and 2 for the two chroma components.
struct PatternSampler {
  Pattern p;
  Rng rng;
  int base[3], dx[3], dy[3], comb_a[3], comb_b[3];
  std::vector<Rect> rects;

  // Draws the same settings whatever the pattern, so a seed gives equal values for all of them.
  // Adding or reordering a draw changes the pictures of existing seeds.
  PatternSampler(Pattern pattern, uint64_t seed) : p(pattern), rng(seed) {
    for (int k = 0; k < 3; ++k) {
      base[k] = rng.Range(16, 235);
      dx[k] = rng.Range(-3, 3);
      dy[k] = rng.Range(-3, 3);
      comb_a[k] = rng.Range(0, 80);
      comb_b[k] = rng.Range(170, 255);
    }
    // About half the seeds make the even luma lines the bright ones; chroma keeps its odd lines
    // bright.
    if (rng.Below(2)) std::swap(comb_a[0], comb_b[0]);
    const int n = rng.Range(2, 5);
    for (int i = 0; i < n; ++i)
      rects.push_back({rng.Range(0, 600), rng.Range(0, 500), rng.Range(3, 90), rng.Range(3, 70), rng.Range(0, 255)});
  }

  // Flat and Ramp depend on the position alone; the others can draw from rng, so their samples
  // also depend on the order of the calls.
  uint8_t At(int x, int y, int kind) {
    switch (p) {
      case Pattern::Random:
        return rng.Byte();
      case Pattern::Flat:
        return static_cast<uint8_t>(base[kind]);
      case Pattern::Ramp:
        // The remainder keeps the sign of the dividend and stays within -119..119, so the result
        // lies in 9..247. With dx 3 and dy 0, x 50 gives 150 % 120 = 30, hence 158.
        return Clamp(128 + ((dx[kind] * x + 2 * dy[kind] * y) % 120));
      case Pattern::Comb:
        return Clamp((y % 2 ? comb_b[kind] : comb_a[kind]) + (rng.Below(8) == 0 ? rng.Range(0, 3) : 0));
      case Pattern::SmoothNoise:
        return Clamp(base[kind] + ((dx[kind] * x + dy[kind] * y) / 4) % 64 + rng.Range(-3, 3));
      case Pattern::MovingBlocks: {
        // The first rectangle that holds the point wins where several overlap. Chroma never
        // matches and shows only the background.
        for (const Rect& r : rects)
          if (kind == 0 && x >= r.x0 && x < r.x0 + r.w && y >= r.y0 && y < r.y0 + r.h)
            return static_cast<uint8_t>(r.value);
        return Clamp(base[kind] + (dx[kind] * x + dy[kind] * y) / 8 % 32 + rng.Range(-2, 2));
      }
    }
    return 0;
  }
};

}  // namespace

void FillPicture(uint8_t* buf, const Geometry& g, Pattern p, uint64_t seed) {
  const size_t n = g.Bytes();
  if (n == 0) return;
  PatternSampler s(p, seed);
  const ptrdiff_t stride = g.Stride();
  if (g.layout == Layout::Packed422) {
    // Bytes run luma, first chroma, luma, second chroma: an i % 4 of 1 is kind 1 and of 3 is kind
    // 2.
    for (int y = 0; y < g.height; ++y)
      for (ptrdiff_t i = 0; i < stride; ++i)
        buf[y * stride + i] = s.At(static_cast<int>(i / 2), y, i % 2 == 0 ? 0 : (i % 4 == 1 ? 1 : 2));
    return;
  }
  for (int y = 0; y < g.height; ++y)
    for (ptrdiff_t i = 0; i < stride; ++i) buf[y * stride + i] = s.At(static_cast<int>(i), y, 0);
  const size_t luma = static_cast<size_t>(g.height) * stride;
  const ptrdiff_t cp = stride / 2;
  for (size_t i = luma; i < n; ++i) {
    // A luma area under four bytes makes luma / 4 zero; the divisor 1 then avoids a division by
    // zero.
    const size_t in_block = i - luma, plane = in_block / (luma / 4 ? luma / 4 : 1);
    const size_t in_plane = in_block - plane * (luma / 4);
    buf[i] =
        s.At(cp ? static_cast<int>(in_plane % cp) : 0, cp ? static_cast<int>(in_plane / cp) : 0, plane == 0 ? 1 : 2);
  }
}

std::vector<uint8_t> MakePicture(const Geometry& g, Pattern p, uint64_t seed) {
  std::vector<uint8_t> v(g.Bytes());
  FillPicture(v.data(), g, p, seed);
  return v;
}

std::vector<uint8_t> MakeNeighbour(const std::vector<uint8_t>& picture, const Geometry& g, uint64_t seed) {
  std::vector<uint8_t> out = picture;
  Rng rng(seed);
  const ptrdiff_t stride = g.Stride();
  if (out.empty() || g.height <= 0) return out;
  // Small noise on a few bytes, below the motion threshold.
  for (size_t i = 0; i < out.size(); ++i)
    if (rng.Below(4) == 0) out[i] = Clamp(out[i] + rng.Range(-6, 6));
  // A few rectangles of the luma area that moved: a different value there.
  const int n = rng.Range(1, 4);
  for (int r = 0; r < n; ++r) {
    // The lower bound of 1 matters for small pictures: height 2 gives 2 / 3 = 0, and Range(1, 0)
    // would take a remainder by zero.
    const int h = rng.Range(1, std::max(1, g.height / 3)),
              w = rng.Range(1, static_cast<int>(std::max<ptrdiff_t>(1, stride / 3)));
    const int y0 = rng.Range(0, std::max(0, g.height - h)),
              x0 = rng.Range(0, static_cast<int>(std::max<ptrdiff_t>(0, stride - w)));
    const int shift = rng.Range(20, 120);
    // The sum wraps modulo 256 instead of clamping: 200 + 100 becomes 44. With a shift of 20 to
    // 120, one rectangle therefore changes each byte it covers, even near 255.
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) out[y * stride + x] = static_cast<uint8_t>(out[y * stride + x] + shift);
  }
  return out;
}

// The seed is altered first so that a canary and a picture made from one seed start the generator
// in different states.
void FillCanary(uint8_t* buf, size_t n, uint64_t seed) {
  // Eight bytes from each number: the canaries of the whole-picture
  // checks took a fifth of their time one byte per number.
  Rng rng(seed ^ 0xCA11A5Eull);
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const uint64_t v = rng.Next();
    memcpy(buf + i, &v, 8);
  }
  for (; i < n; ++i) buf[i] = rng.Byte();
}

std::string CompareBytes(const uint8_t* expected, const uint8_t* actual, size_t n, const Geometry& g) {
  // Equal buffers, the usual case, at the C library's speed; the byte loop
  // below only counts and places the differences.
  if (n == 0 || memcmp(expected, actual, n) == 0) return std::string();
  size_t first = n, count = 0;
  for (size_t i = 0; i < n; ++i)
    if (expected[i] != actual[i]) {
      if (first == n) first = i;
      ++count;
    }
  if (count == 0) return std::string();
  char b[256];
  snprintf(b, sizeof b, "%zu bytes differ; first at offset %zu, %s: expected %u, got %u", count, first,
           DescribeOffset(g, first).c_str(), expected[first], actual[first]);
  return b;
}

std::vector<Geometry> StandardGeometries(Layout layout, Path path) {
  // width, height, pitch
  static const int32_t kSizes[][3] = {
      {720, 576, 720},
      {720, 480, 720},
      {352, 288, 352},
      {720, 480, 736},
      {64, 16, 64},
      {48, 12, 48},
      {16, 2, 16},
      {16, 4, 32},
      {32, 6, 48},
      {96, 14, 96},
      {160, 24, 192},
      {64, 64, 80},
      {360, 20, 368},
      {24, 8, 32},
      {9, 6, 16},
      {7, 10, 12},
      {1, 2, 2},
      {2, 4, 2},
      {31, 12, 34},
      {100, 30, 104},
      {720, 24, 724},
      {13, 3, 14},
      {5, 11, 6},
      {17, 9, 17},
      {48, 13, 48},
      {16, 5, 16},
      {32, 1, 32},
      {16, 3, 16},
      {64, 11, 64},
      // Several tiles of the vector column walks and a short last one: with
      // a height of 2 mod 4, an odd number of lines in each field's band.
      {200, 70, 208},
      {208, 70, 224},
      // Several tiles of the MMX column walks (64 tested lines) and one more
      // tested line.
      {200, 262, 208},
  };
  const int32_t group = strovex::PathGroup(path);
  std::vector<Geometry> out;
  for (const auto& s : kSizes) {
    Geometry g{layout, s[0], s[1], s[2]};
    // Both width and pitch must be multiples of the path's group: {360, 20, 368} fits a group of 8
    // but not of 16, since 360 % 16 is 8.
    if (g.width % group || g.pitch % group) continue;
    if (layout == Layout::Planar420 && (g.height % 2 || g.pitch % 2)) continue;
    out.push_back(g);
  }
  return out;
}

// ModelSixTap looks at the low byte alone, so there 256 acts as 0 and 0x101 as 1.
const int32_t kFieldValues[4] = {0, 1, 256, 0x101};

int Rounds() {
  const char* s = getenv("STROVEX_TEST_ROUNDS");
  const int r = s ? atoi(s) : 1;
  // atoi gives 0 for text that is no number, so that, zero and negative values all fall back to
  // one round.
  return r > 0 ? r : 1;
}

}  // namespace strovex_test
