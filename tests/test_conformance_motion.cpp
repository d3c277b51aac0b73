// Motion-adaptive deinterlacing against written-out expectations, without
// the path models: which direction wins each tie and how the chosen pair
// is rounded and clamped, which map rows stay raw, eroded or dilated for
// small maps, which picture lines the motion test compares for either
// field, and what shows where the map filters' border columns meet the
// rebuilt lines' border columns.
#include <gtest/gtest.h>
#include <string.h>

#include <array>
#include <string>
#include <vector>

#include "motion/motion.h"
#include "support/picture.h"
#include "support/variants.h"

namespace strovex_test {
namespace {

using Variant = TestVariant<strovex::MotionKernels>;

// Pixels at each end of a rebuilt line that are plain averages.
int LineBorder(const Variant& v) {
  switch (v.path) {
    case Path::Portable:
      return 2;
    case Path::Mmx:
      return 8;
    case Path::Sse2:
      break;
  }
  return v.layout == Layout::Planar420 ? 16 : 8;
}

// The flag a path's map stores for a moving pixel.
uint8_t Moving(Path p) { return p == Path::Portable ? 1 : 0xFF; }

// Byte offset of pixel x's luma (or chroma) byte within a line.
ptrdiff_t At(const Geometry& g, int x, bool chroma = false) {
  return g.layout == Layout::Packed422 ? 2 * x + (chroma ? 1 : 0) : x;
}

class MotionConformance : public ::testing::TestWithParam<Variant> {};

// ---------------------------------------------------------------------------
// The median of one moving lane. Pair k (k = -2..+2) is above[x+k] with
// below[x-k]; each pair uses its own two bytes, so a window is five pairs.
struct Window {
  std::array<uint8_t, 5> above{}, below{};
  Window& Pair(int k, int a, int b) {
    above[2 + k] = static_cast<uint8_t>(a);
    below[2 - k] = static_cast<uint8_t>(b);
    return *this;
  }
};

// The directions in `tied` share the smallest difference; every pair has an
// even sum, so all three roundings agree, and each direction has its own
// average: -2 gives 130, -1 140, 0 120, +1 150, +2 160, a direction outside
// the tie (difference 220) 110. The vertical pair 40/200 sets the clamp.
Window Tie(std::initializer_list<int> tied) {
  bool vertical = false;
  for (int k : tied) vertical |= k == 0;
  const int d = vertical ? 160 : 100;  // the vertical difference is 160
  static const int kAverage[5] = {130, 140, 120, 150, 160};
  Window w;
  for (int k = -2; k <= 2; ++k) w.Pair(k, 0, 220);
  for (int k : tied)
    if (k != 0) w.Pair(k, kAverage[2 + k] - d / 2, kAverage[2 + k] + d / 2);
  w.Pair(0, 40, 200);
  return w;
}

TEST_P(MotionConformance, EdgeDirectedMedianTiesRoundingAndClamp) {
  const Variant& v = GetParam();
  const int p = static_cast<int>(v.path);
  const struct {
    const char* what;
    Window w;
    uint8_t expect[3];  // portable, MMX, SSE2
    uint8_t chroma[2];  // Packed422 MMX, SSE2: the vertical pair, averaged and clamped
  } rows[] = {
      // Scan order: portable -2, -1, 0, +1, +2; vector 0, -1, +1, -2, +2;
      // a later direction needs a strictly smaller difference.
      {"only -2", Tie({-2}), {130, 130, 130}, {120, 120}},
      {"only -1", Tie({-1}), {140, 140, 140}, {120, 120}},
      {"only 0", Tie({0}), {120, 120, 120}, {120, 120}},
      {"only +1", Tie({1}), {150, 150, 150}, {120, 120}},
      {"only +2", Tie({2}), {160, 160, 160}, {120, 120}},
      {"-2 = -1", Tie({-2, -1}), {130, 140, 140}, {120, 120}},
      {"-2 = 0", Tie({-2, 0}), {130, 120, 120}, {120, 120}},
      {"-2 = +1", Tie({-2, 1}), {130, 150, 150}, {120, 120}},
      {"-2 = +2", Tie({-2, 2}), {130, 130, 130}, {120, 120}},
      {"-1 = 0", Tie({-1, 0}), {140, 120, 120}, {120, 120}},
      {"-1 = +1", Tie({-1, 1}), {140, 140, 140}, {120, 120}},
      {"-1 = +2", Tie({-1, 2}), {140, 140, 140}, {120, 120}},
      {"0 = +1", Tie({0, 1}), {120, 120, 120}, {120, 120}},
      {"0 = +2", Tie({0, 2}), {120, 120, 120}, {120, 120}},
      {"+1 = +2", Tie({1, 2}), {150, 150, 150}, {120, 120}},
      {"+1 = -2 = +2", Tie({1, -2, 2}), {130, 150, 150}, {120, 120}},
      {"all but 0", Tie({-2, -1, 1, 2}), {130, 140, 140}, {120, 120}},
      {"all five", Tie({-2, -1, 0, 1, 2}), {130, 120, 120}, {120, 120}},
      // Rounding of the chosen pair: 41 and 45 are both odd.
      {"vertical 41/45",
       Window().Pair(-2, 0, 255).Pair(-1, 0, 255).Pair(0, 41, 45).Pair(1, 0, 255).Pair(2, 0, 255),
       {43, 42, 43},
       {42, 43}},
      {"diagonal +1 41/45",
       Window().Pair(-2, 0, 255).Pair(-1, 0, 255).Pair(0, 10, 200).Pair(1, 41, 45).Pair(2, 0, 255),
       {43, 42, 43},
       {105, 105}},
      {"diagonal -1 40/45",
       Window().Pair(-2, 0, 255).Pair(-1, 40, 45).Pair(0, 10, 200).Pair(1, 0, 255).Pair(2, 0, 255),
       {42, 42, 43},
       {105, 105}},
      // The clamp after the average: MMX 41 is raised to 42.
      {"clamp of 41/43 to 42",
       Window().Pair(-2, 0, 255).Pair(-1, 0, 255).Pair(0, 42, 200).Pair(1, 41, 43).Pair(2, 0, 255),
       {42, 42, 42},
       {121, 121}},
      // Clamped to the upper and lower vertical byte, either order.
      {"clamp to below",
       Window().Pair(-2, 0, 255).Pair(-1, 250, 252).Pair(0, 10, 200).Pair(1, 0, 255).Pair(2, 0, 255),
       {200, 200, 200},
       {105, 105}},
      {"clamp to above",
       Window().Pair(-2, 4, 6).Pair(-1, 0, 255).Pair(0, 220, 30).Pair(1, 0, 255).Pair(2, 0, 255),
       {30, 30, 30},
       {125, 125}},
  };
  const Geometry g{v.layout, 64, 8, 64};  // line 1 is rebuilt from map row 0 (raw flags)
  const int x = 24;
  for (const auto& r : rows) {
    std::vector<uint8_t> src(g.Bytes(), 0), dst(g.Bytes(), 0xEE);
    for (ptrdiff_t i = 0; i < g.LineBytes(); ++i) src[g.Stride() + i] = 77;
    for (int k = -2; k <= 2; ++k)
      for (bool chroma : {false, true}) {
        if (chroma && v.layout != Layout::Packed422) continue;
        src[At(g, x + k, chroma)] = r.w.above[2 + k];
        src[2 * g.Stride() + At(g, x + k, chroma)] = r.w.below[2 + k];
      }
    std::vector<uint8_t> prev = src;
    prev[g.Stride() + At(g, x)] = 177;  // pixel x of line 1 moves
    ASSERT_EQ(v.Run(Args(v.layout, src.data(), dst.data(), g.width, g.height, g.pitch, 1, prev.data())), 1);
    EXPECT_EQ(dst[g.Stride() + At(g, x)], r.expect[p]) << v.name << ": " << r.what;
    if (v.layout == Layout::Packed422) {
      // Chroma of the moving pixel: its own byte on the portable path.
      const uint8_t chroma = v.path == Path::Portable ? 77 : r.chroma[p - 1];
      EXPECT_EQ(dst[g.Stride() + At(g, x, true)], chroma) << v.name << ": " << r.what << " chroma";
    }
    // The neighbours did not move: woven.
    EXPECT_EQ(dst[g.Stride() + At(g, x - 1)], 77) << v.name << ": " << r.what;
    EXPECT_EQ(dst[g.Stride() + At(g, x + 1)], 77) << v.name << ": " << r.what;
  }
}

// ---------------------------------------------------------------------------
// The finished map for M = 1 to 7 rows. Each row r has a moving bar in
// columns 47 to 49 and one isolated moving pixel in column 20 + 3r. A raw
// row (R) keeps both; an eroded row (E) keeps the bar, 3 wide; a dilated
// eroded row (D) has the bar 5 wide (46 to 50) and no isolated pixel.
TEST_P(MotionConformance, MapRowsRawErodedDilatedForSmallMaps) {
  const Variant& v = GetParam();
  const struct {
    int32_t height;
    const char* rows;
  } cases[] = {{4, "R"},     {5, "R"},      {6, "RR"},      {7, "RR"},       {8, "RER"},
               {10, "REER"}, {12, "REDER"}, {14, "REDDER"}, {16, "REDDDER"}, {9, "RER"}};
  const int w = 96;
  for (const auto& c : cases) {
    if (v.layout == Layout::Planar420 && c.height % 2) continue;
    const Geometry g{v.layout, w, c.height, w};
    const int rows = c.height / 2 - 1;
    ASSERT_EQ(int(strlen(c.rows)), rows);
    std::vector<uint8_t> src(g.Bytes(), 100), prev = src;
    for (int r = 0; r < rows; ++r)
      for (int x : {47, 48, 49, 20 + 3 * r}) prev[(2 * r + 1) * g.Stride() + At(g, x)] = 160;
    std::vector<uint8_t> map(size_t(w) * c.height / 2, 0x5A), scratch(map.size(), 0x5A);
    strovex::BuildMotionMap(v.kernels(), v.layout, src.data(), prev.data(), map.data(), scratch.data(), w, c.height, w);
    for (int r = 0; r < rows; ++r) {
      const char type = c.rows[r];
      for (int x = 0; x < w; ++x) {
        bool set = x >= 47 && x <= 49;
        if (type == 'D') set = x >= 46 && x <= 50;
        if (type == 'R' && x == 20 + 3 * r) set = true;
        ASSERT_EQ(map[size_t(r) * w + x], set ? Moving(v.path) : 0)
            << v.name << " height " << c.height << " row " << r << " (" << type << ") column " << x;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Which lines the motion test compares: with top_field nonzero map row k
// compares lines 2k, 2k+1, 2k+2 and rebuilds line 2k+1; with top_field zero
// lines 2k+1 to 2k+3, rebuilding 2k+2. Height 8 (rows 0 and 2 keep raw
// flags, row 1 is eroded). prev differs from src at pixel 24 on the lines
// in `differ`; `moving` lists the rebuilt lines whose pixel 24 moves.
TEST_P(MotionConformance, FieldChoosesTheComparedLines) {
  const Variant& v = GetParam();
  const struct {
    int32_t field;
    std::vector<int> differ, moving;
  } cases[] = {
      {1, {1}, {1}},    {1, {5}, {5}},    {1, {3}, {}},   {1, {0, 2}, {1}},    {1, {2}, {}},
      {1, {4, 6}, {5}}, {1, {7}, {}},     {1, {0}, {}},   {0, {2}, {2}},       {0, {6}, {6}},
      {0, {1, 3}, {2}}, {0, {5, 7}, {6}}, {0, {1}, {}},   {0, {0, 2}, {2}},    {0, {4}, {}},
      {0, {0}, {}},     {-1, {1}, {1}},   {256, {2}, {}}, {0x10000, {5}, {5}},
  };
  const Geometry g{v.layout, 64, 8, 80};
  const int x0 = 24, b0 = LineBorder(v);
  const bool planar = v.layout == Layout::Planar420;
  for (const auto& c : cases) {
    // Even lines luma 100 chroma 102, odd lines 10 and 12 (even values:
    // every path's average of two equal bytes is the byte); slack 0x33.
    std::vector<uint8_t> src(g.Bytes(), 0x33);
    for (int y = 0; y < g.height; ++y)
      for (int x = 0; x < g.width; ++x) {
        src[y * g.Stride() + At(g, x)] = y % 2 ? 10 : 100;
        if (!planar) src[y * g.Stride() + At(g, x, true)] = y % 2 ? 12 : 102;
      }
    if (planar) FillCanary(src.data() + size_t(g.height) * g.pitch, size_t(g.height) * g.pitch / 2, 8);
    std::vector<uint8_t> prev = src, dst(g.Bytes(), 0xEE);
    for (int y : c.differ) prev[y * g.Stride() + At(g, x0)] += 60;
    ASSERT_EQ(v.Run(Args(v.layout, src.data(), dst.data(), g.width, g.height, g.pitch, c.field, prev.data())), 1);

    const int b = c.field != 0 ? 0 : 1;
    std::string ctx = std::string(v.name) + " top_field " + std::to_string(c.field) + " differ";
    for (int y : c.differ) ctx += " " + std::to_string(y);
    for (int y = 0; y < g.height; ++y) {
      const bool rebuilt = y >= b + 1 && y <= b + 5 && (y - b) % 2 == 1;
      bool moves = false;
      for (int m : c.moving) moves |= m == y;
      const uint8_t kept_luma = y % 2 ? 100 : 10, kept_chroma = y % 2 ? 102 : 12;  // lines y-1 and y+1
      for (ptrdiff_t i = 0; i < g.Stride(); ++i) {
        const size_t at = y * g.Stride() + i;
        const int x = int(planar ? i : i / 2);
        const bool chroma = !planar && i % 2;
        uint8_t expect = src[at];
        if (i >= g.LineBytes()) {
          // Slack: only the last line with top_field nonzero, on the
          // portable Planar420 and every Packed422 variant.
          const bool whole = c.field != 0 && y == g.height - 1 && (!planar || v.path == Path::Portable);
          expect = whole ? src[at] : 0xEE;
        } else if (rebuilt) {
          const bool border = x < b0 || x >= g.width - b0;
          if (border || (x == x0 && moves && (!chroma || v.path != Path::Portable)))
            expect = chroma ? kept_chroma : kept_luma;
        }
        ASSERT_EQ(dst[at], expect) << ctx << ": line " << y << " byte " << i;
      }
    }
    if (planar) {
      const size_t luma = size_t(g.height) * g.pitch;
      EXPECT_EQ(memcmp(dst.data() + luma, src.data() + luma, luma / 2), 0) << ctx << ": chroma block";
    }
  }
}

// ---------------------------------------------------------------------------
// One moving pixel at column `x` of map row 3 (line 7, a dilated row of a
// 64 x 16 picture, top_field 1). Inside the map filters' border columns
// (1 portable, 8 MMX, 16 SSE2, in pixels) its raw flag survives, and the
// dilation copies it into the first filtered column; elsewhere erosion
// removes it. The rebuilt line's own border columns are averages whatever
// the map says, so only `moving` columns take the median.
TEST_P(MotionConformance, MapBorderMeetsLineBorder) {
  const Variant& v = GetParam();
  const struct {
    Layout layout;
    Path path;
    int x;
    std::vector<int> moving;
  } cases[] = {
      {Layout::Planar420, Path::Portable, 2, {}},
      {Layout::Planar420, Path::Portable, 61, {}},
      {Layout::Planar420, Path::Portable, 0, {}},
      {Layout::Planar420, Path::Portable, 63, {}},
      {Layout::Planar420, Path::Mmx, 7, {8}},
      {Layout::Planar420, Path::Mmx, 8, {}},
      {Layout::Planar420, Path::Mmx, 55, {}},
      {Layout::Planar420, Path::Mmx, 56, {55}},
      {Layout::Planar420, Path::Sse2, 15, {16}},
      {Layout::Planar420, Path::Sse2, 16, {}},
      {Layout::Planar420, Path::Sse2, 47, {}},
      {Layout::Planar420, Path::Sse2, 48, {47}},
      {Layout::Packed422, Path::Portable, 2, {}},
      {Layout::Packed422, Path::Portable, 61, {}},
      {Layout::Packed422, Path::Portable, 0, {}},
      {Layout::Packed422, Path::Mmx, 7, {8}},
      {Layout::Packed422, Path::Mmx, 8, {}},
      {Layout::Packed422, Path::Mmx, 55, {}},
      {Layout::Packed422, Path::Mmx, 56, {55}},
      // Packed422 SSE2: filter border 16 pixels, line border 8.
      {Layout::Packed422, Path::Sse2, 7, {}},
      {Layout::Packed422, Path::Sse2, 8, {8}},
      {Layout::Packed422, Path::Sse2, 12, {12}},
      {Layout::Packed422, Path::Sse2, 15, {15, 16}},
      {Layout::Packed422, Path::Sse2, 16, {}},
      {Layout::Packed422, Path::Sse2, 47, {}},
      {Layout::Packed422, Path::Sse2, 48, {47, 48}},
      {Layout::Packed422, Path::Sse2, 51, {51}},
      {Layout::Packed422, Path::Sse2, 55, {55}},
      {Layout::Packed422, Path::Sse2, 56, {}},
  };
  const Geometry g{v.layout, 64, 16, 64};
  const bool planar = v.layout == Layout::Planar420;
  int run = 0;
  for (const auto& c : cases) {
    if (c.layout != v.layout || c.path != v.path) continue;
    ++run;
    // Line 6: luma 2x, chroma 50; line 8: luma 200, chroma 150; line 7: 0.
    // A moving pixel's best pair is k = +2 (difference 196 - 2x, strictly
    // least): median x + 102; the vertical average is x + 100; the
    // vertical chroma average 100 on every path.
    std::vector<uint8_t> src(g.Bytes(), 0);
    for (int x = 0; x < g.width; ++x) {
      src[6 * g.Stride() + At(g, x)] = static_cast<uint8_t>(2 * x);
      src[8 * g.Stride() + At(g, x)] = 200;
      if (!planar) {
        src[6 * g.Stride() + At(g, x, true)] = 50;
        src[8 * g.Stride() + At(g, x, true)] = 150;
      }
    }
    std::vector<uint8_t> prev = src, dst(g.Bytes(), 0xEE);
    prev[7 * g.Stride() + At(g, c.x)] = 99;
    ASSERT_EQ(v.Run(Args(v.layout, src.data(), dst.data(), g.width, g.height, g.pitch, 1, prev.data())), 1);
    for (int x = 0; x < g.width; ++x) {
      bool moves = false;
      for (int m : c.moving) moves |= m == x;
      const bool border = x < LineBorder(v) || x >= g.width - LineBorder(v);
      const int luma = border ? x + 100 : moves ? x + 102 : 0;
      EXPECT_EQ(dst[7 * g.Stride() + At(g, x)], luma) << v.name << " moving pixel " << c.x << ", pixel " << x;
      if (!planar) {
        const int chroma = border || (moves && v.path != Path::Portable) ? 100 : 0;
        EXPECT_EQ(dst[7 * g.Stride() + At(g, x, true)], chroma)
            << v.name << " moving pixel " << c.x << ", pixel " << x << " chroma";
      }
    }
  }
  EXPECT_GE(run, 3) << v.name;
}

INSTANTIATE_TEST_SUITE_P(AllVariants, MotionConformance, ::testing::ValuesIn(RunnableVariants(strovex::kMotion)),
                         [](const ::testing::TestParamInfo<Variant>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace strovex_test
