// The motion map of each path on its own: the raw three-line test, erosion,
// dilation, their row rules and border columns, against the path models and
// on small fixtures with known shapes.
#include <gtest/gtest.h>
#include <string.h>

#include "motion/motion.h"
#include "support/check.h"
#include "support/model_motion.h"
#include "support/variants.h"

namespace strovex_test {
namespace {

using MapPath = TestVariant<strovex::MotionKernels>;

// Erosion and dilation of a whole map of `height`'s M rows with a row's
// filters, under the builder's row rules: erosion keeps rows 0 and M-1,
// dilation leaves them alone and keeps rows 1 and M-2 as eroded. With M < 3
// nothing is written.
void Filter(const MapPath& m, bool erode, const std::vector<uint8_t>& from, std::vector<uint8_t>& to, int w, int h) {
  const int rows = h / 2 - 1, kept = erode ? 0 : 1;
  if (rows < 3) return;
  for (int r : {kept, rows - 1 - kept}) memcpy(to.data() + size_t(r) * w, from.data() + size_t(r) * w, size_t(w));
  (erode ? m.kernels().erode_rows : m.kernels().dilate_rows)(from.data(), to.data(), w, kept + 1, rows - 2 - kept);
}
void Erode(const MapPath& m, const std::vector<uint8_t>& from, std::vector<uint8_t>& to, int w, int h) {
  Filter(m, true, from, to, w, h);
}
void Dilate(const MapPath& m, const std::vector<uint8_t>& from, std::vector<uint8_t>& to, int w, int h) {
  Filter(m, false, from, to, w, h);
}

class MotionMapPath : public ::testing::TestWithParam<MapPath> {};

// Builds the finished map with the library's builder; the map buffer
// starts with a canary so that rows the builder must not write show up.
std::vector<uint8_t> BuildMap(const MapPath& m, const Geometry& g, const std::vector<uint8_t>& src,
                              const std::vector<uint8_t>& prev) {
  std::vector<uint8_t> map(size_t(g.width) * g.height / 2);
  FillCanary(map.data(), map.size(), 5);
  std::vector<uint8_t> scratch(map.size());
  strovex::BuildMotionMap(m.kernels(), m.layout, src.data(), prev.data(), map.data(), scratch.data(), g.width, g.height,
                          g.pitch);
  map.resize(size_t(g.height / 2 - 1) * g.width);
  return map;
}

std::string MapDiff(const std::vector<uint8_t>& expect, const std::vector<uint8_t>& got, int width) {
  for (size_t i = 0; i < expect.size(); ++i)
    if (expect[i] != got[i])
      return "row " + std::to_string(i / width) + " column " + std::to_string(i % width) + ": expected " +
             std::to_string(expect[i]) + ", got " + std::to_string(got[i]);
  return "";
}

// Geometries the path's builder and filters are defined for.
std::vector<Geometry> MapGeometries(const MapPath& m) {
  std::vector<Geometry> out;
  for (const Geometry& g : StandardGeometries(m.layout, m.path))
    if (g.height >= 6 && g.width >= m.row->limits.min_width) out.push_back(g);
  return out;
}

TEST_P(MotionMapPath, RawAndFilteredMapsMatchPathModel) {
  const MapPath& m = GetParam();
  uint64_t seed = 300;
  for (int round = 0; round < Rounds(); ++round)
    for (const Geometry& g : MapGeometries(m))
      for (int kind = 0; kind < 3; ++kind) {
        ++seed;
        const auto src = MakePicture(g, kind == 0 ? Pattern::Random : Pattern::MovingBlocks, seed);
        const auto prev = kind == 0 ? MakePicture(g, Pattern::Random, seed + 7) : MakeNeighbour(src, g, seed);
        const std::string ctx = std::string(m.name) + " " + g.Describe() + " seed " + std::to_string(seed);
        std::vector<uint8_t> raw(size_t(g.width) * g.height / 2, 0x5A);
        m.kernels().raw(src.data(), prev.data(), raw.data(), g.width, g.height, g.pitch);
        const auto expect_raw = ModelRawMotionMap(m.path, g, src.data(), prev.data());
        EXPECT_EQ(MapDiff(expect_raw, raw, g.width), "") << "raw, " << ctx;
        // The spare bytes behind row M-1 are not written.
        for (size_t i = expect_raw.size(); i < raw.size(); ++i) ASSERT_EQ(raw[i], 0x5A) << ctx;
        EXPECT_EQ(MapDiff(ModelMotionMap(m.path, g, src.data(), prev.data()), BuildMap(m, g, src, prev), g.width), "")
            << "finished, " << ctx;
      }
}

// Erosion and dilation on random flag maps of several densities; `to`
// starts with a canary, so the rows each filter must leave alone are seen.
TEST_P(MotionMapPath, FiltersMatchPathModelRowByRow) {
  const MapPath& m = GetParam();
  const int group = m.group;
  const int widths[] = {2 * group, 3 * group, 4 * group, 9 * group, 720};
  const int heights[] = {6, 7, 8, 10, 13, 40};
  Rng rng(77);
  for (int round = 0; round < Rounds(); ++round)
    for (int w : widths)
      for (int h : heights)
        for (int density : {0, 2, 5, 8}) {
          const int rows = h / 2 - 1;
          std::vector<uint8_t> from(size_t(w) * h / 2), canary(from.size());
          if (density == 0) {
            // A few small blocks in a clear map: long clear stretches, some
            // ending just before or starting just after a set flag.
            for (int n = 0; n < 3; ++n) {
              const int x0 = int(rng.Below(unsigned(w))), y0 = int(rng.Below(unsigned(rows)));
              const int bw = 1 + int(rng.Below(12)), bh = 1 + int(rng.Below(4));
              for (int y = y0; y < y0 + bh && y < rows; ++y)
                for (int x = x0; x < x0 + bw && x < w; ++x) from[size_t(y) * w + x] = ModelMotionFlag(m.path);
            }
          } else {
            for (auto& f : from) f = rng.Below(10) < unsigned(density) ? ModelMotionFlag(m.path) : 0;
          }
          FillCanary(canary.data(), canary.size(), 9);
          std::vector<uint8_t> got = canary, expect = canary;
          Erode(m, from, got, w, h);
          ModelErode(m.path, from, expect, w, rows);
          ASSERT_EQ(MapDiff(expect, got, w), "") << m.name << " erode " << w << "x" << h << " density " << density;
          got = canary;
          expect = canary;
          Dilate(m, from, got, w, h);
          ModelDilate(m.path, from, expect, w, rows);
          ASSERT_EQ(MapDiff(expect, got, w), "") << m.name << " dilate " << w << "x" << h << " density " << density;
        }
}

// A lone flag and a lone plus of five flags at every position of a filtered
// row, in a map otherwise clear: whatever a filter does to skip clear
// stretches, a flag at the first or last byte of one, or just outside it,
// must still reach the lanes next to it.
TEST_P(MotionMapPath, FiltersSeeLoneShapesAtEveryColumn) {
  const MapPath& m = GetParam();
  const int group = m.group;
  const uint8_t flag = ModelMotionFlag(m.path);
  for (int w : {9 * group, 720}) {
    const int h = 14, rows = h / 2 - 1;
    std::vector<uint8_t> canary(size_t(w) * h / 2);
    FillCanary(canary.data(), canary.size(), 9);
    for (int plus = 0; plus < 2; ++plus)
      for (int r = 2; r <= 3; ++r)
        for (int x = 0; x < w; ++x) {
          std::vector<uint8_t> from(canary.size(), 0);
          auto set = [&](int y, int c) {
            if (c >= 0 && c < w) from[size_t(y) * w + c] = flag;
          };
          set(r, x);
          if (plus) {
            set(r, x - 1);
            set(r, x + 1);
            set(r - 1, x);
            set(r + 1, x);
          }
          const std::string ctx = std::string(m.name) + " width " + std::to_string(w) + (plus ? " plus" : " flag") +
                                  " at row " + std::to_string(r) + " column " + std::to_string(x);
          std::vector<uint8_t> got = canary, expect = canary;
          Erode(m, from, got, w, h);
          ModelErode(m.path, from, expect, w, rows);
          ASSERT_EQ(MapDiff(expect, got, w), "") << "erode, " << ctx;
          got = canary;
          expect = canary;
          Dilate(m, from, got, w, h);
          ModelDilate(m.path, from, expect, w, rows);
          ASSERT_EQ(MapDiff(expect, got, w), "") << "dilate, " << ctx;
        }
  }
}

// A still picture pair with chosen differences. Positions are map rows and
// pixels; `line` 0, 1, 2 is u, c, l of that row (builder line 2k + line),
// `chroma` picks the chroma byte of a Packed422 pixel.
struct Fixture {
  Geometry g;
  std::vector<uint8_t> src, prev;
  Fixture(const MapPath& m, int width, int height) : g{m.layout, width, height, width} {
    src = MakePicture(g, Pattern::SmoothNoise, 3);
    prev = src;
  }
  void Differ(int row, int line, int x, int diff, bool chroma = false) {
    const size_t i = size_t(2 * row + line) * g.Stride() + (g.layout == Layout::Packed422 ? 2 * x + chroma : x);
    src[i] = 100;
    prev[i] = static_cast<uint8_t>(100 + diff);
  }
  // A moving pixel in the raw map: a large difference on line c.
  void Move(int row, int x) { Differ(row, 1, x, 60); }
};

std::vector<std::pair<int, int>> SetFlags(const std::vector<uint8_t>& map, int width) {
  std::vector<std::pair<int, int>> out;
  for (size_t i = 0; i < map.size(); ++i)
    if (map[i]) out.push_back({int(i / width), int(i % width)});
  return out;
}

TEST_P(MotionMapPath, MovingBlockBecomesDiamond) {
  const MapPath& m = GetParam();
  // Rows 3 to M-4 give the whole diamond; a block on rows 2 to 4
  // loses the tip on row 1, which holds eroded flags only.
  const struct {
    int top;
    size_t flags;
  } rows[] = {{5, 13}, {3, 13}, {2, 12}};
  for (const auto& r : rows) {
    Fixture f(m, 96, 24);  // M = 11
    for (int y = r.top; y < r.top + 3; ++y)
      for (int x = 40; x < 43; ++x) f.Move(y, x);
    const auto set = SetFlags(BuildMap(m, f.g, f.src, f.prev), f.g.width);
    std::vector<std::pair<int, int>> expect;
    for (int y = r.top - 1; y <= r.top + 3; ++y)
      for (int x = 39; x <= 43; ++x) {
        const int dy = std::abs(y - (r.top + 1)), dx = std::abs(x - 41);
        if (dy + dx <= 2 && !(r.top == 2 && y == 1)) expect.push_back({y, x});
      }
    EXPECT_EQ(set.size(), r.flags) << m.name << " block at row " << r.top;
    EXPECT_EQ(set, expect) << m.name << " block at row " << r.top;
  }
}

TEST_P(MotionMapPath, IsolatedFlagsVanishExceptInRawRows) {
  const MapPath& m = GetParam();
  Fixture f(m, 96, 20);  // M = 9
  const int last = 8;
  f.Move(0, 30);     // raw row: stays
  f.Move(last, 50);  // raw row: stays
  f.Move(1, 60);     // eroded row: vanishes
  f.Move(4, 40);     // single pixel
  f.Move(6, 20);     // two side by side
  f.Move(6, 21);
  const auto set = SetFlags(BuildMap(m, f.g, f.src, f.prev), f.g.width);
  const std::vector<std::pair<int, int>> expect = {{0, 30}, {last, 50}};
  EXPECT_EQ(set, expect) << m.name;
}

// Border columns of filtered rows keep their raw flags (1 portable, 8 MMX,
// 16 SSE2 columns at each end, also on Packed422 SSE2 whose interpolation
// border is only 8 pixels); the dilation beside them reads those flags.
TEST_P(MotionMapPath, BorderColumnsKeepRawFlags) {
  const MapPath& m = GetParam();
  const int b = ModelFilterBorder(m.path), w = 96;
  Fixture f(m, w, 20);  // M = 9
  f.Move(4, b - 1);     // last border column on the left
  f.Move(4, w - b);     // first border column on the right
  f.Move(6, b);         // first filtered column: an isolated flag vanishes
  f.Move(6, w - b - 1);
  const auto set = SetFlags(BuildMap(m, f.g, f.src, f.prev), w);
  const std::vector<std::pair<int, int>> expect = {{4, b - 1}, {4, b}, {4, w - b - 1}, {4, w - b}};
  EXPECT_EQ(set, expect) << m.name;
}

TEST_P(MotionMapPath, SwappingThePicturesKeepsTheMap) {
  const MapPath& m = GetParam();
  for (const Geometry& g : MapGeometries(m)) {
    const auto src = MakePicture(g, Pattern::MovingBlocks, 11);
    const auto prev = MakeNeighbour(src, g, 12);
    const auto map = BuildMap(m, g, src, prev);
    EXPECT_EQ(MapDiff(map, BuildMap(m, g, prev, src), g.width), "") << m.name << " " << g.Describe();
    EXPECT_EQ(SetFlags(BuildMap(m, g, src, src), g.width).size(), 0u) << m.name << " identical pictures";
  }
}

// Differences on lines u, c, l of one pixel in a raw row; applied to the
// luma byte and, for Packed422, to the chroma byte as well.
TEST_P(MotionMapPath, ThresholdAndLineRule) {
  const MapPath& m = GetParam();
  const struct {
    int u, c, l;
    bool moving;
  } rows[] = {
      {15, 15, 15, false}, {0, 16, 0, true},    {0, -16, 0, true}, {0, 15, 0, false},  {0, -15, 0, false},
      {16, 0, 0, false},   {0, 0, 16, false},   {16, 0, 16, true}, {-16, 0, 40, true}, {15, 0, 16, false},
      {16, 0, 15, false},  {200, 15, 0, false}, {0, 155, 0, true},
  };
  for (bool chroma : {false, true}) {
    if (chroma && m.layout != Layout::Packed422) continue;
    for (const auto& r : rows) {
      Fixture f(m, 64, 8);  // M = 3: rows 0 and 2 raw
      for (int row : {0, 2}) {
        const int diffs[3] = {r.u, r.c, r.l};
        for (int line = 0; line < 3; ++line)
          if (diffs[line]) f.Differ(row, line, 20 + row, diffs[line], chroma);
      }
      const auto map = BuildMap(m, f.g, f.src, f.prev);
      for (int row : {0, 2})
        EXPECT_EQ(map[size_t(row) * 64 + 20 + row], r.moving ? ModelMotionFlag(m.path) : 0)
            << m.name << (chroma ? " chroma" : " luma") << " u " << r.u << " c " << r.c << " l " << r.l << " row "
            << row;
    }
  }
}

// Luma large on one neighbouring line and chroma large on the other.
class MotionMapPacked422Path : public ::testing::TestWithParam<MapPath> {};

TEST_P(MotionMapPacked422Path, LumaAndChromaOnDifferentLines) {
  const MapPath& m = GetParam();
  for (bool luma_on_u : {true, false}) {
    Fixture f(m, 64, 8);
    f.Differ(0, 0, 20, 50, !luma_on_u);
    f.Differ(0, 2, 20, 50, luma_on_u);
    const auto map = BuildMap(m, f.g, f.src, f.prev);
    EXPECT_EQ(map[20], m.path == Path::Portable ? 1 : 0) << m.name << (luma_on_u ? " luma on u" : " chroma on u");
    EXPECT_EQ(SetFlags(map, 64).size(), m.path == Path::Portable ? 1u : 0u) << m.name;
  }
}

std::string MapPathName(const ::testing::TestParamInfo<MapPath>& i) { return i.param.name; }
INSTANTIATE_TEST_SUITE_P(AllPaths, MotionMapPath, ::testing::ValuesIn(RunnableVariants(strovex::kMotion)), MapPathName);
INSTANTIATE_TEST_SUITE_P(Packed422, MotionMapPacked422Path,
                         ::testing::ValuesIn(VariantsWhere(
                             strovex::kMotion, [](const MapPath& m) { return m.layout == Layout::Packed422; })),
                         MapPathName);

}  // namespace
}  // namespace strovex_test
