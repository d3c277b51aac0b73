/*
 * Decides per pixel whether a missing line may keep its own samples or must be interpolated.
 * ModelMotion first settles which path really runs, then has ModelMotionMap compare the picture
 * with the previous one and clean the flags by erosion and dilation. Its line loop reads one map
 * row per rebuilt line: still pixels are woven and moving ones go to the edge-directed median. All
 * samples come from the source, never from lines already written, so the destination must be a
 * separate buffer.
 */
#include "support/model_motion.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "support/models.h"

namespace strovex_test {

namespace {

bool Big(uint8_t a, uint8_t b) { return abs(int(a) - int(b)) >= 16; }

// The path that actually runs for g on `path`.
Path EffectivePath(Path path, const Geometry& g) {
  // Only ModelMotion applies this fallback; the map and filter functions take the path they are
  // given.
  if (path == Path::Mmx && (g.width % 8 || g.pitch % 8 || g.width < 64)) return Path::Portable;
  if (path == Path::Sse2 && (g.width % 16 || g.pitch % 16 || g.width < 48)) return Path::Portable;
  return path;
}

}  // namespace

uint8_t ModelMotionFlag(Path path) { return path == Path::Portable ? 1 : 0xFF; }

int ModelFilterBorder(Path path) { return path == Path::Portable ? 1 : path == Path::Mmx ? 8 : 16; }

std::vector<uint8_t> ModelRawMotionMap(Path path, const Geometry& g, const uint8_t* src, const uint8_t* prev) {
  const int rows = g.height / 2 - 1, w = g.width;
  const ptrdiff_t S = g.Stride();
  std::vector<uint8_t> map(rows > 0 ? size_t(rows) * w : 0, 0);
  for (int k = 0; k < rows; ++k)
    for (ptrdiff_t x = 0; x < w; ++x) {
      // big(line, byte offset)
      auto big = [&](int line, ptrdiff_t off) {
        const ptrdiff_t i = (2 * k + line) * S + off;
        return Big(src[i], prev[i]);
      };
      bool moving;
      if (g.layout == Layout::Planar420) {
        moving = big(1, x) || (big(0, x) && big(2, x));
      } else if (path == Path::Portable) {
        // Here either byte of the pixel marks a line as changed, so luma above and chroma below
        // together count as motion. The vector rule below needs both outer changes in the same
        // byte.
        auto pix = [&](int line) { return big(line, 2 * x) || big(line, 2 * x + 1); };
        moving = pix(1) || (pix(0) && pix(2));
      } else {
        auto byte = [&](ptrdiff_t off) { return big(1, off) || (big(0, off) && big(2, off)); };
        moving = byte(2 * x) || byte(2 * x + 1);
      }
      map[size_t(k) * w + x] = moving ? ModelMotionFlag(path) : 0;
    }
  return map;
}

namespace {

// Filters rows [first, last] with `rule(count of set flags in the cross)`;
// border columns copied.
template <typename Rule>
void FilterRows(Path path, const std::vector<uint8_t>& from, std::vector<uint8_t>& to, int w, int first, int last,
                Rule rule) {
  const int border = ModelFilterBorder(path);
  for (int r = first; r <= last; ++r)
    for (int c = 0; c < w; ++c) {
      const size_t i = size_t(r) * w + c;
      if (c < border || c >= w - border) {
        to[i] = from[i];
        continue;
      }
      // The cross reads the rows above and below, so callers must keep first at 1 or more and last
      // at rows - 2 or less.
      const int n = (from[i] != 0) + (from[i - 1] != 0) + (from[i + 1] != 0) + (from[i - w] != 0) + (from[i + w] != 0);
      to[i] = rule(n) ? ModelMotionFlag(path) : 0;
    }
}

void CopyRow(const std::vector<uint8_t>& from, std::vector<uint8_t>& to, int w, int r) {
  memcpy(to.data() + size_t(r) * w, from.data() + size_t(r) * w, w);
}

}  // namespace

void ModelErode(Path path, const std::vector<uint8_t>& from, std::vector<uint8_t>& to, int width, int rows) {
  if (rows < 3) return;
  CopyRow(from, to, width, 0);
  // Four of five lets one clear cell in the cross pass: a lone flag disappears, while a clear cell
  // with four set neighbours becomes set.
  FilterRows(path, from, to, width, 1, rows - 2, [](int n) { return n >= 4; });
  CopyRow(from, to, width, rows - 1);
}

void ModelDilate(Path path, const std::vector<uint8_t>& from, std::vector<uint8_t>& to, int width, int rows) {
  if (rows < 3) return;
  CopyRow(from, to, width, 1);
  FilterRows(path, from, to, width, 2, rows - 3, [](int n) { return n >= 1; });
  CopyRow(from, to, width, rows - 2);
}

// Dilation writes back into the raw map but not into its first and last rows, so those keep their
// raw flags. With fewer than 3 rows neither filter writes and the raw map is returned as it is.
std::vector<uint8_t> ModelMotionMap(Path path, const Geometry& g, const uint8_t* src, const uint8_t* prev) {
  std::vector<uint8_t> map = ModelRawMotionMap(path, g, src, prev);
  std::vector<uint8_t> scratch(map.size(), 0);
  const int rows = g.height / 2 - 1;
  ModelErode(path, map, scratch, g.width, rows);
  ModelDilate(path, scratch, map, g.width, rows);
  return map;
}

uint8_t ModelEdgeDirectedMedian(Path path, const uint8_t* above, const uint8_t* below, int step, bool force_vertical) {
  // Scan order and tie rule: portable -2..+2, vector 0, -1, +1, -2, +2; a
  // later direction wins only with a strictly smaller difference.
  static const int kPortable[5] = {-2, -1, 0, 1, 2}, kVector[5] = {0, -1, 1, -2, 2};
  const int* order = path == Path::Portable ? kPortable : kVector;
  ptrdiff_t best = -1;
  // Larger than any byte difference, so the first direction tried is always accepted. On a flat
  // area all five tie, and portable stays at -2 while vector stays at 0.
  int best_d = 1000;
  for (int j = 0; j < 5; ++j) {
    const ptrdiff_t k = order[j];
    int d = abs(int(above[k * step]) - int(below[-k * step]));
    // The vector order tries 0 first and nothing is strictly smaller than 0, so this fixes the
    // vertical direction there.
    if (k == 0 && force_vertical) d = 0;
    if (d < best_d) {
      best_d = d;
      best = k;
    }
  }
  const int a = ModelAverage(path, above[best * step], below[-best * step]);
  // Limits the result to the range of the two vertical neighbours: with 10 above and 20 below, a
  // diagonal average of 200 becomes 20.
  const int lo = std::min(above[0], below[0]), hi = std::max(above[0], below[0]);
  return uint8_t(std::min(std::max(a, lo), hi));
}

void ModelMotion(Path path, const Geometry& g, int32_t top_field, const uint8_t* prev, const uint8_t* src, uint8_t* dst,
                 bool weave) {
  if (g.width <= 0 || g.height <= 0 || g.pitch < g.width) return;
  if (g.layout == Layout::Planar420 && (g.height % 2 || g.pitch % 2)) return;
  if (g.height < 2) return;
  path = EffectivePath(path, g);
  const bool planar = g.layout == Layout::Planar420;
  const int h = g.height, w = g.width, b = top_field != 0 ? 0 : 1, rows = h / 2 - 1;
  const ptrdiff_t S = g.Stride(), n = g.LineBytes();
  auto copy = [&](int y, ptrdiff_t bytes) { memcpy(dst + y * S, src + y * S, bytes); };

  std::vector<uint8_t> map;
  // The map stays empty when weaving or without rows; no line is then rebuilt, so it is not read
  // and neither is prev.
  if (rows > 0 && !weave) map = ModelMotionMap(path, g, src + b * S, prev + b * S);

  // Which lines get which treatment, top to bottom.
  for (int y = 0; y < h; ++y) {
    const bool rebuilt = !weave && (y - b) % 2 == 1 && (y - b - 1) / 2 < rows && y > b;
    if (!rebuilt) {
      const bool last_of_top = b == 0 && y == h - 1;
      copy(y, last_of_top && !(planar && path != Path::Portable) ? S : n);
      continue;
    }
    const uint8_t* above = src + (y - 1) * S;
    const uint8_t* below = src + (y + 1) * S;
    const uint8_t* own = src + y * S;
    const uint8_t* mrow = map.data() + size_t((y - b - 1) / 2) * w;
    uint8_t* out = dst + y * S;
    if (planar) {
      const int border = path == Path::Portable ? 2 : path == Path::Mmx ? 8 : 16;
      for (int x = 0; x < w; ++x) {
        // Border pixels are averaged whether or not they moved. The border must be at least 2,
        // since the median reads two samples to each side.
        if (x < border || x >= w - border)
          out[x] = ModelAverage(path, above[x], below[x]);
        else
          out[x] = mrow[x] ? ModelEdgeDirectedMedian(path, above + x, below + x, 1, false) : own[x];
      }
    } else {
      const int border = path == Path::Portable ? 2 : 8;  // pixels
      for (int x = 0; x < w; ++x)
        for (int byte = 0; byte < 2; ++byte) {
          // With step 2 a chroma byte's neighbours belong to the other chroma component, so chroma
          // never follows a diagonal: portable keeps its own byte and the vector paths use the
          // vertical average.
          const int i = 2 * x + byte;
          if (x < border || x >= w - border)
            out[i] = ModelAverage(path, above[i], below[i]);
          else if (!mrow[x])
            out[i] = own[i];
          else if (path == Path::Portable)
            out[i] = byte == 0 ? ModelEdgeDirectedMedian(path, above + i, below + i, 2, false) : own[i];
          else
            out[i] = ModelEdgeDirectedMedian(path, above + i, below + i, 2, byte == 1);
        }
    }
  }
  if (planar) {
    const size_t luma = size_t(h) * g.pitch;
    memcpy(dst + luma, src + luma, luma / 2);
  }
}

}  // namespace strovex_test
