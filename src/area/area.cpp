// Area-based deinterlacing: the export, the portable variants and the line
// plan of the vector variants.
#include "area/area.h"

#include <stdlib.h>
#include <string.h>

#include "frame/picture.h"
#include "strovex.h"

namespace strovex {

namespace {

// The edge term ((up - down)^2 * edge_weight^2) >> 12 of the comb score.
// Up to |edge_weight| 181 every score fits 32 bits. Beyond, the term is
// computed exactly in 64 bits while |edge_weight| <= 2^23; above that any
// nonzero term exceeds 2^34 and is held at 2^34, which already puts every
// smoothed score it enters below -2^31, so the comparison with any
// threshold is still that of exact arithmetic.
class EdgeTerm {
 public:
  explicit EdgeTerm(int32_t edge_weight) {
    const int64_t w = edge_weight < 0 ? -static_cast<int64_t>(edge_weight) : edge_weight;
    huge_ = w > (int64_t{1} << 23);
    square_ = huge_ ? 0 : w * w;
  }
  int64_t operator()(int t) const {
    if (huge_) return t != 0 ? kHeld : 0;
    return (static_cast<int64_t>(t * t) * square_) >> 12;
  }

 private:
  static constexpr int64_t kHeld = int64_t{1} << 34;
  int64_t square_ = 0;
  bool huge_ = false;
};

inline int64_t CombScore(int up, int cur, int down, const EdgeTerm& edge) {
  return static_cast<int64_t>((up - cur) * (down - cur)) - edge(up - down);
}

inline int MedianOfThree(int a, int b, int c) {
  const int lo = a < b ? a : b;
  const int hi = a < b ? b : a;
  return c < lo ? lo : c > hi ? hi : c;
}

// The edge-directed average at one pixel: `above` and `below` point at the
// pixel's column on the kept lines around it, `step` bytes from pixel to
// pixel. Candidates after the vertical one, in order; a candidate wins only
// with a strictly lower cost.
inline int DirectionSearch(const uint8_t* above, const uint8_t* below, ptrdiff_t step) {
  static const int kOrder[4] = {-2, -1, 1, 2};
  int best_d = 0;
  int best = abs(below[0] - above[0]);
  for (int d : kOrder) {
    const int cost = abs(below[d * step] - above[-d * step]);
    if (cost < best) {
      best = cost;
      best_d = d;
    }
  }
  return (above[-best_d * step] + below[best_d * step]) >> 1;
}

// Visits every pixel of the width x height area column by column, each
// column from the top, carrying the samples and comb scores from line to
// line. `on_pixel(x, y, line_offset, combed, value)` receives the pixel's
// byte offset and, for a combed pixel of the rebuilt field, its value.
// Needs height >= 2.
template <typename OnPixel>
void WalkColumns(const uint8_t* src, ptrdiff_t width, ptrdiff_t height, ptrdiff_t stride, ptrdiff_t step,
                 bool keep_even, const EdgeTerm& edge, int32_t comb_threshold, OnPixel on_pixel) {
  const int rebuilt_parity = keep_even ? 1 : 0;
  for (ptrdiff_t x = 0; x < width; ++x) {
    const uint8_t* col = src + x * step;
    const bool searches = x >= 3 && x <= width - 4;
    // up, cur and down of line y, mirrored at the picture's edges.
    int up = col[stride], cur = col[0], down = col[stride];
    int64_t s_prev = 0;
    int64_t s_cur = CombScore(up, cur, down, edge);
    for (ptrdiff_t y = 0; y < height; ++y) {
      const int after = y + 2 < height ? col[(y + 2) * stride] : cur;
      const int64_t s_next = y + 1 < height ? CombScore(cur, down, after, edge) : 0;
      const ptrdiff_t offset = y * stride + x * step;
      const bool combed =
          (y & 1) == rebuilt_parity && s_prev + 2 * s_cur + s_next > static_cast<int64_t>(comb_threshold);
      int value = 0;
      if (combed) {
        if (searches && y >= 1 && y <= height - 3) {
          const uint8_t* above = src + offset - stride;
          value = MedianOfThree(up, down, DirectionSearch(above, above + 2 * stride, step));
        } else {
          value = (up + down) >> 1;
        }
      }
      on_pixel(x, y, offset, combed, value);
      s_prev = s_cur;
      s_cur = s_next;
      up = cur;
      cur = down;
      down = after;
    }
  }
}

int32_t AreaBasedPlanar420Portable(const PictureArgs& a) {
  const uint8_t* src = a.src;
  uint8_t* dst = a.dst;
  if (!IsUsablePlanar420(a.width, a.height, a.pitch)) return 0;
  const Planar420Geometry g = MakePlanar420(a.width, a.height, a.pitch);
  memcpy(dst, src, g.PictureSize());
  WalkColumns(src, g.width, g.height, g.pitch, 1, KeepsEvenLines(a.top_field), EdgeTerm(a.edge_weight),
              a.comb_threshold, [dst](ptrdiff_t, ptrdiff_t, ptrdiff_t offset, bool combed, int value) {
                if (combed) dst[offset] = static_cast<uint8_t>(value);
              });
  return 0;
}

int32_t AreaBasedPacked422Portable(const PictureArgs& a) {
  const uint8_t* src = a.src;
  uint8_t* dst = a.dst;
  if (!IsUsableGeometry(a.width, a.height, a.pitch)) return 0;
  const Packed422Geometry g = MakePacked422(a.width, a.height, a.pitch);
  if (g.height < 2) {
    memcpy(dst, src, g.LineBytes());  // a single line shows no combing
    return 0;
  }
  const ptrdiff_t stride = g.Stride();
  const ptrdiff_t last = g.height - 1;
  WalkColumns(src, g.width, g.height, stride, 2, KeepsEvenLines(a.top_field), EdgeTerm(a.edge_weight), a.comb_threshold,
              [&](ptrdiff_t x, ptrdiff_t y, ptrdiff_t offset, bool combed, int value) {
                // The V byte of a pair sits after the odd pixel's luma; the
                // even pixel of a pair writes it too so that it holds the
                // source value when only the odd pixel is combed. A lone
                // last pixel (odd a.width) has no V byte in the picture.
                const bool has_v = (x & 1) == 0 && x + 1 < g.width;
                if (!combed) {
                  dst[offset] = src[offset];
                  dst[offset + 1] = src[offset + 1];
                  if (has_v) dst[offset + 3] = src[offset + 3];
                  return;
                }
                dst[offset] = static_cast<uint8_t>(value);
                if (x & 1) return;
                const uint8_t* above = src + (y == 0 ? 1 : y - 1) * stride + x * 2;
                const uint8_t* below = src + (y == last ? last - 1 : y + 1) * stride + x * 2;
                dst[offset + 1] = static_cast<uint8_t>((above[1] + below[1]) >> 1);
                if (has_v) dst[offset + 3] = static_cast<uint8_t>((above[3] + below[3]) >> 1);
              });
  return 0;
}

#if STROVEX_X86
// The vector kernels take edge weights and thresholds whose products fit
// their 16-bit lanes.
bool VectorTakes(const PictureArgs& a) {
  return a.comb_threshold >= 0 && a.comb_threshold <= 32767 && a.edge_weight >= 0 && a.edge_weight <= 65535;
}
#endif

// Deinterlaces with `kernels`, or portably when it is null.
int32_t AreaBasedRun(const PictureArgs& a, const AreaBasedKernels* kernels) {
  const uint8_t* src = a.src;
  uint8_t* dst = a.dst;
  const int32_t width = a.width, height = a.height, pitch = a.pitch, top_field = a.top_field;
  const int32_t edge_weight = a.edge_weight, comb_threshold = a.comb_threshold;
  const bool planar = a.layout == Layout::Planar420;
  if (kernels == nullptr) return planar ? AreaBasedPlanar420Portable(a) : AreaBasedPacked422Portable(a);
  const AreaBasedKernels& k = *kernels;
  if (planar ? !IsUsablePlanar420(width, height, pitch) : !IsUsableGeometry(width, height, pitch)) return 0;
  const ptrdiff_t stride = planar ? static_cast<ptrdiff_t>(pitch) : 2 * static_cast<ptrdiff_t>(pitch);
  const ptrdiff_t h = height;
  const bool keep_even = KeepsEvenLines(top_field);
  const ptrdiff_t first = keep_even ? 3 : 2;     // the first tested line
  const ptrdiff_t tested = (h >> 1) - 2;         // tested lines first, first + 2, ...
  const ptrdiff_t end = first + 2 * tested - 1;  // one past the last tested line

  // Every line starts as a copy of the source but the tested lines, every
  // byte of which the tested-lines kernel writes.
  auto line = [stride](const uint8_t* base, ptrdiff_t y) { return base + y * stride; };
  if (k.stores_kept_lines && tested > 0) {
    // The kernel writes lines first - 1 to end.
    memcpy(dst, src, (first - 1) * stride);
    memcpy(dst + (end + 1) * stride, line(src, end + 1), (h - end - 1) * stride);
  } else {
    for (ptrdiff_t y = 0; y < h; ++y)
      if (y < first || y >= end || (y - first) % 2 != 0) memcpy(dst + y * stride, line(src, y), stride);
  }
  if (planar) {
    const Planar420Geometry g = MakePlanar420(width, height, pitch);
    memcpy(dst + g.FirstChromaPlane(), src + g.FirstChromaPlane(), g.ChromaBlockSize());
  }

  if (keep_even) {
    k.average_line(line(src, 0), line(src, 2), dst + stride, stride);
  } else if (k.copies_edge_lines) {
    memcpy(dst, line(src, 1), stride);
  }
  if (tested > 0)
    k.tested_lines(line(src, first), stride, dst + first * stride, stride, tested, comb_threshold, edge_weight);
  if (!keep_even) {
    const ptrdiff_t r = first + 2 * tested;
    k.bottom_average_line(line(src, r - 1), line(src, r + 1), dst + r * stride, stride);
  } else if (k.copies_edge_lines && h % 2 == 0) {
    // Only a last line of the rebuilt field takes its neighbour: with an odd
    // height the last line is a kept line and passes through unchanged.
    memcpy(dst + (h - 1) * stride, line(src, h - 2), stride);
  }
  return 0;
}

// The vector rows take lines of at least three groups and pictures of at
// least four lines.
const Variant<AreaBasedKernels> kRows[] = {
    {Layout::Planar420, Path::Portable, Isa::Baseline, 1, kNoLimits, nullptr, "AreaBasedPlanar420Portable"},
    {Layout::Packed422, Path::Portable, Isa::Baseline, 1, kNoLimits, nullptr, "AreaBasedPacked422Portable"},
#if STROVEX_X86
    {Layout::Planar420,
     Path::Mmx,
     Isa::Mmx,
     8,
     {0, 24, 4, VectorTakes},
     &kAreaBasedPlanar420Mmx,
     "AreaBasedPlanar420Mmx"},
    {Layout::Planar420,
     Path::Sse2,
     Isa::Sse2,
     16,
     {0, 48, 4, VectorTakes},
     &kAreaBasedPlanar420Sse2,
     "AreaBasedPlanar420Sse2"},
    {Layout::Packed422,
     Path::Mmx,
     Isa::Mmx,
     8,
     {0, 12, 4, VectorTakes},
     &kAreaBasedPacked422Mmx,
     "AreaBasedPacked422Mmx"},
    {Layout::Packed422,
     Path::Sse2,
     Isa::Sse2,
     16,
     {0, 24, 4, VectorTakes},
     &kAreaBasedPacked422Sse2,
     "AreaBasedPacked422Sse2"},
    {Layout::Planar420,
     Path::Sse2,
     Isa::Avx2,
     16,
     {0, 48, 4, VectorTakes},
     &kAreaBasedPlanar420Avx2,
     "AreaBasedPlanar420Avx2"},
    {Layout::Packed422,
     Path::Sse2,
     Isa::Avx2,
     16,
     {0, 24, 4, VectorTakes},
     &kAreaBasedPacked422Avx2,
     "AreaBasedPacked422Avx2"},
#endif
};

}  // namespace

const Operation<AreaBasedKernels> kAreaBased = MakeOperation(kRows, AreaBasedRun);

}  // namespace strovex

extern "C" STROVEX_API int32_t STROVEX_CALL AreaBasedDeinterlace(const uint8_t* src, uint8_t* dst, int32_t edge_weight,
                                                                 int32_t width, int32_t height, int32_t comb_threshold,
                                                                 int32_t pitch, int32_t top_field, int32_t packed) {
  const strovex::PictureArgs a = {
      src, nullptr, dst, width, height, pitch, top_field, strovex::LayoutOf(packed), edge_weight, comb_threshold};
  return strovex::kAreaBased.Dispatched(a);
}
