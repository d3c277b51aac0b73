// Area-based deinterlacing, modelled pixel by pixel from the stated rules:
// the portable path with full comb scores and an edge-directed median, the
// vector paths with their two passes on halved samples. No code is shared
// with the library.
#include "support/model_area.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "support/models.h"

namespace strovex_test {

namespace {

bool DescribesNoPicture(const Geometry& g) {
  if (g.width <= 0 || g.height <= 0 || g.pitch < g.width) return true;
  return g.layout == Layout::Planar420 && (g.height % 2 != 0 || g.pitch % 2 != 0);
}

int Median3(int a, int b, int c) {
  int v[3] = {a, b, c};
  std::sort(v, v + 3);
  return v[1];
}

// ---- portable path ----

struct PortableScore {
  int64_t value;
  // Such a score makes the pixel count as not combed, whatever its neighbours score.
  bool below_everything;  // the exact edge term does not even fit 63 bits
};

void ModelPortable(const Geometry& g, int32_t edge_weight, int32_t comb_threshold, int32_t top_field,
                   const uint8_t* src, uint8_t* dst) {
  const int W = g.width, H = g.height;
  const ptrdiff_t S = g.Stride();
  // Bytes between luma samples: Packed422 has a chroma byte after each one.
  const ptrdiff_t step = g.layout == Layout::Planar420 ? 1 : 2;
  auto Y = [&](ptrdiff_t y, ptrdiff_t x) { return static_cast<int>(src[y * S + x * step]); };
  if (g.layout == Layout::Planar420) {
    // Copies the chroma planes too; the portable path changes only luma after this.
    memcpy(dst, src, static_cast<size_t>(3) * H * g.pitch / 2);
  } else if (H == 1) {
    // A single line has no neighbour: down_of would return line -1, so the copy must end the call
    // here.
    memcpy(dst, src, 2 * static_cast<size_t>(W));
    return;
  }
  // Widened before negating, since the magnitude of the lowest int32_t does not fit 32 bits. Its
  // square, 2^62, still fits int64_t, so only the product with t * t can overflow.
  const int64_t w = edge_weight < 0 ? -static_cast<int64_t>(edge_weight) : static_cast<int64_t>(edge_weight);
  auto up_of = [&](int y) { return y == 0 ? 1 : y - 1; };
  auto down_of = [&](int y) { return y == H - 1 ? H - 2 : y + 1; };
  // Positive when the line lies above or below both neighbours: 100, 60, 100 gives 40 * 40 = 1600,
  // while the ramp 100, 110, 120 gives -100 before the edge term. That term lowers the score where
  // the neighbours differ; a weight of 64 subtracts exactly t * t.
  auto score = [&](int y, ptrdiff_t x) {
    const int up = Y(up_of(y), x), cur = Y(y, x), down = Y(down_of(y), x);
    const int64_t t = up - down;
    int64_t edge2 = 0;
    if (__builtin_mul_overflow(t * t, w * w, &edge2)) return PortableScore{0, true};
    return PortableScore{static_cast<int64_t>(up - cur) * (down - cur) - (edge2 >> 12), false};
  };
  const int rebuilt = (top_field & 0xFF) ? 1 : 0;
  // Sums the scores of three lines with weights 1, 2, 1. Lines outside the picture are left out
  // without rescaling, so the threshold is relatively harder to reach at the top and bottom.
  auto combed = [&](int y, ptrdiff_t x) {
    if (y % 2 != rebuilt) return false;
    int64_t sum = 0;
    for (int k = -1; k <= 1; ++k) {
      if (y + k < 0 || y + k >= H) continue;
      const PortableScore s = score(y + k, x);
      if (s.below_everything) return false;
      sum += (k == 0 ? 2 : 1) * s.value;
    }
    return sum > comb_threshold;
  };
  auto value = [&](int y, ptrdiff_t x) {
    if (x >= 3 && x <= W - 4 && y >= 1 && y <= H - 3) {
      // The vertical pair is the starting candidate and a direction must be strictly cheaper, so
      // ties keep the vertical, then the earlier d.
      int best_d = 0, best = abs(Y(y + 1, x) - Y(y - 1, x));
      for (int d : {-2, -1, 1, 2}) {
        const int cost = abs(Y(y + 1, x + d) - Y(y - 1, x - d));
        if (cost < best) best = cost, best_d = d;
      }
      const int v = (Y(y - 1, x - best_d) + Y(y + 1, x + best_d)) / 2;
      // The median keeps the result between the two vertical neighbours: 10 and 20 with a directed
      // average of 90 give 20.
      return Median3(Y(y - 1, x), Y(y + 1, x), v);
    }
    return (Y(up_of(y), x) + Y(down_of(y), x)) / 2;
  };
  if (g.layout == Layout::Planar420) {
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        if (combed(y, x)) dst[y * S + x] = static_cast<uint8_t>(value(y, x));
    return;
  }
  // Packed422: the V byte of a pair starts as the source value (it is not
  // written when only the odd pixel is combed); then columns left to right,
  // lines top to bottom, each pixel copying its two bytes or taking the
  // rebuilt luma, an even one also the averaged U and V of its pair.
  for (int y = 0; y < H; ++y)
    for (ptrdiff_t x = 1; x < W; x += 2) dst[y * S + 2 * x + 1] = src[y * S + 2 * x + 1];
  // Columns must go left to right, because an even pixel also writes the V byte that belongs to
  // the next pixel.
  for (ptrdiff_t x = 0; x < W; ++x)
    for (int y = 0; y < H; ++y) {
      uint8_t* out = dst + y * S + 2 * x;
      const uint8_t* in = src + y * S + 2 * x;
      if (!combed(y, x)) {
        out[0] = in[0];
        out[1] = in[1];
        continue;
      }
      out[0] = static_cast<uint8_t>(value(y, x));
      if (x % 2 == 1) continue;
      const uint8_t* above = src + up_of(y) * S + 2 * x;
      const uint8_t* below = src + down_of(y) * S + 2 * x;
      // The V average stored through out[3] is the next pixel's out[1]. If that pixel is not
      // combed, its own copy puts the source V back; if it is combed, the average stays.
      out[1] = static_cast<uint8_t>((above[1] + below[1]) / 2);
      if (x + 1 < W) out[3] = static_cast<uint8_t>((above[3] + below[3]) / 2);
    }
}

// ---- vector paths ----

int FloorHalf(int v) { return v >= 0 ? v / 2 : -((1 - v) / 2); }

// Comb score on halved samples with the 16-bit edge term.
int VectorScore(int a, int b, int c, int32_t edge_weight) {
  const int t = c - a;
  // The product wraps at 16 bits before the shift: t = 100 and weight 100 give 1000000, whose low
  // 16 bits are 16960, so 530 is subtracted.
  const uint32_t low16 = (static_cast<uint32_t>(t * t) * static_cast<uint32_t>(edge_weight)) & 0xFFFFu;
  return (a - b) * (c - b) - static_cast<int>(low16 >> 5);
}

void ModelVector(Path path, const Geometry& g, int32_t edge_weight, int32_t comb_threshold, int32_t top_field,
                 const uint8_t* src, uint8_t* dst) {
  const int H = g.height;
  const ptrdiff_t S = g.Stride();
  const ptrdiff_t G = strovex::PathGroup(path);
  const bool planar = g.layout == Layout::Planar420;
  const bool sse2 = path == Path::Sse2;
  memcpy(dst, src, planar ? static_cast<size_t>(3) * H * g.pitch / 2 : static_cast<size_t>(H) * S);
  auto at = [&](const uint8_t* base, int y, ptrdiff_t i) { return static_cast<int>(base[y * S + i]); };
  auto avg = [&](int a, int b) { return static_cast<int>(ModelAverage(path, a, b)); };
  auto average_line = [&](int to, int above, int below) {
    for (ptrdiff_t i = 0; i < S; ++i) dst[to * S + i] = static_cast<uint8_t>(avg(at(src, above, i), at(src, below, i)));
  };
  const bool keep_even = (top_field & 0xFF) != 0;
  int first = 2;
  if (keep_even) {
    average_line(1, 0, 2);
    first = 3;
  } else if (sse2) {
    memcpy(dst, src + S, S);
  }
  // Tested lines have two lines on either side. For H = 8 they are 3 and 5 when even lines are
  // kept, otherwise 2 and 4; the remaining lines are handled separately before and after the
  // passes.
  const int tested = H / 2 - 2;
  // Mask pass.
  for (int k = 0; k < tested; ++k) {
    const int r = first + 2 * k;
    for (ptrdiff_t i = 0; i < S; ++i) {
      uint8_t m = 0;
      if (planar || i % 2 == 0) {
        int v[5];
        for (int j = 0; j < 5; ++j) v[j] = at(src, r - 2 + j, i) / 2;
        // The line's own score counts fully and those of the lines above and below count half,
        // each half rounded down.
        const int total = VectorScore(v[1], v[2], v[3], edge_weight) +
                          FloorHalf(VectorScore(v[0], v[1], v[2], edge_weight)) +
                          FloorHalf(VectorScore(v[2], v[3], v[4], edge_weight));
        m = total > comb_threshold ? 0xFF : 0x00;
      }
      // The mask is parked in the output lines that the next pass rebuilds; samples are read from
      // src, so this does not disturb them.
      dst[r * S + i] = m;
    }
  }
  // Interpolation pass.
  const std::vector<int> order = sse2 ? std::vector<int>{1, -1, -2, 2} : std::vector<int>{-1, 1, 2, -2};
  const ptrdiff_t step = planar ? 1 : 2;
  for (int k = 0; k < tested; ++k) {
    const int r = first + 2 * k;
    // Copied out first, because the loop overwrites this line while chroma bytes still need mask
    // bytes at lower positions.
    const std::vector<uint8_t> mask(dst + r * S, dst + (r + 1) * S);
    for (ptrdiff_t i = 0; i < S; ++i) {
      const int A = at(src, r - 1, i), B = at(src, r + 1, i);
      // The first and last G bytes of a line ignore the mask and are averaged even where no comb
      // was found.
      if (i < G || i >= S - G) {
        dst[r * S + i] = static_cast<uint8_t>(avg(A, B));
        continue;
      }
      const bool luma = planar || i % 2 == 0;
      int best = abs(A - B), av = avg(A, B);
      if (luma) {
        for (int d : order) {
          const int a2 = at(src, r - 1, i - d * step), b2 = at(src, r + 1, i + d * step);
          const int cost = abs(a2 - b2);
          const int gain = best - cost;
          // A gain above 127 is not taken as an improvement, yet SSE2 still lowers best. From best
          // 200, a cost of 10 is refused on either path; a following cost of 80 is then refused on
          // SSE2, where best is 10, but accepted on the other, where best is still 200.
          const bool improves = gain >= 1 && gain <= 127;
          if (improves) av = avg(a2, b2);
          if (sse2)
            best = std::min(best, cost);
          else if (improves)
            best = cost;
        }
      }
      const ptrdiff_t pair = i & ~static_cast<ptrdiff_t>(3);
      // Chroma follows both luma samples of its four-byte group, so one combed sample is enough:
      // byte 7 looks at mask bytes 4 and 6.
      const bool rebuilt = luma ? mask[i] == 0xFF : (mask[pair] | mask[pair + 2]) == 0xFF;
      dst[r * S + i] = rebuilt ? static_cast<uint8_t>(Median3(A, B, av)) : src[r * S + i];
    }
  }
  if (!keep_even) {
    const int r = first + 2 * tested;
    average_line(r, r - 1, r + 1);
  } else if (sse2 && H % 2 == 0) {
    // The last line is a dropped one with no line below to average with, so it repeats the kept
    // line above.
    memcpy(dst + (H - 1) * S, src + (H - 2) * S, S);
  }
}

}  // namespace

bool AreaBasedVectorSupports(Path path, const Geometry& g, int32_t edge_weight, int32_t comb_threshold) {
  if (path == Path::Portable || DescribesNoPicture(g)) return false;
  const ptrdiff_t group = strovex::PathGroup(path);
  // Height 4 is the least for which the count of tested lines is not negative, and three groups
  // leave one between the two averaged margins.
  return g.width % group == 0 && g.pitch % group == 0 && g.height >= 4 && g.Stride() >= 3 * group &&
         comb_threshold >= 0 && comb_threshold <= 32767 && edge_weight >= 0 && edge_weight <= 65535;
}

void ModelAreaBased(Path path, const Geometry& g, int32_t edge_weight, int32_t comb_threshold, int32_t top_field,
                    const uint8_t* src, uint8_t* dst) {
  if (DescribesNoPicture(g)) return;
  // Arguments a vector path does not support fall through to the portable model, so its rounding
  // and full-precision scores apply there.
  if (AreaBasedVectorSupports(path, g, edge_weight, comb_threshold))
    ModelVector(path, g, edge_weight, comb_threshold, top_field, src, dst);
  else
    ModelPortable(g, edge_weight, comb_threshold, top_field, src, dst);
}

}  // namespace strovex_test
