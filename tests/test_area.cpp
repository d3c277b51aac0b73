// Area-based deinterlacing: every variant against its path model, the comb
// scores and their thresholds, the direction search of each path, the
// fixed rules of the vector paths, the Packed422 pair rules and the
// arguments outside the supported ranges.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "area/area.h"
#include "frame/dispatch.h"
#include "strovex.h"
#include "support/check.h"
#include "support/degenerate.h"
#include "support/model_area.h"
#include "support/models.h"
#include "support/variants.h"

namespace strovex_test {
namespace {

using Variant = TestVariant<strovex::AreaBasedKernels>;

const strovex::Operation<strovex::AreaBasedKernels>& kOp = strovex::kAreaBased;

constexpr int32_t kMin = -2147483647 - 1;
constexpr int32_t kMax = 2147483647;

struct Setting {
  int32_t edge_weight;
  int32_t threshold;
};
// Inside every path's supported ranges (edge weights with the top bit of
// the vector paths' 16-bit lanes set among them), then outside the vector
// paths' ranges (negative or large thresholds, edge weights beyond 181 and
// 65535).
const Setting kSettings[] = {
    {0, 0},       {0, 48},      {0, 49},    {16, 300},      {1, 0},         {4, 1},
    {16, 2000},   {100, 500},   {181, 20},  {255, 6000},    {1000, 100},    {4095, 3000},
    {32768, 50},  {40000, 100}, {65535, 0}, {65535, 32767}, {30000, 50},    {2047, 10000},
    {182, 5000},  {-16, 400},   {kMin, 0},  {kMax, 1000},   {65536, 300},   {16, 32768},
    {4, 1 << 20}, {2, kMin},    {0, -1},    {8, -500},      {1 << 23, 100}, {(1 << 23) + 1, -100000},
};

struct Call {
  const Variant* v;
  Geometry g;
  int32_t edge_weight, threshold, field;
};
PictureCall CallVariant(const Call& c) {
  return [c](const uint8_t* s, const uint8_t*, uint8_t* d) {
    c.v->Run(Args(c.v->layout, s, d, c.g.width, c.g.height, c.g.pitch, c.field, nullptr, c.edge_weight, c.threshold));
  };
}
PictureCall CallModel(const Call& c, Path path) {
  return [c, path](const uint8_t* s, const uint8_t*, uint8_t* d) {
    ModelAreaBased(path, c.g, c.edge_weight, c.threshold, c.field, s, d);
  };
}
std::string Describe(const Call& c) {
  return std::string(c.v->name) + " edge_weight " + std::to_string(c.edge_weight) + " threshold " +
         std::to_string(c.threshold) + " field " + std::to_string(c.field);
}
CheckOptions OptionsFor(const Variant& v) {
  CheckOptions opt;
  opt.check_mmx_state = v.path == Path::Mmx;
  return opt;
}

// The value of every line of a picture of `height` lines.
template <typename F>
std::vector<int> PerLine(int height, F value) {
  std::vector<int> lines(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) lines[y] = value(y);
  return lines;
}

// A picture whose line y holds lines[y] in every byte (slack included); the
// Planar420 chroma block holds 128.
std::vector<uint8_t> LinesPicture(const Geometry& g, const std::vector<int>& lines) {
  std::vector<uint8_t> p(g.Bytes(), 128);
  for (int y = 0; y < g.height; ++y) memset(p.data() + y * g.Stride(), lines[y], g.Stride());
  return p;
}

std::vector<uint8_t> RunOnce(const Call& c, const std::vector<uint8_t>& src, uint8_t canary = 0xEE) {
  std::vector<uint8_t> dst(c.g.Bytes(), canary);
  c.v->Run(Args(c.v->layout, src.data(), dst.data(), c.g.width, c.g.height, c.g.pitch, c.field, nullptr, c.edge_weight,
                c.threshold));
  return dst;
}

// Every implementation; then the vector, the portable and the Packed422 ones
// for the rules only they have.
class AreaBasedVariant : public ::testing::TestWithParam<Variant> {};
class AreaBasedVectorVariant : public ::testing::TestWithParam<Variant> {};
// (No vector rows where the target is not x86.)
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(AreaBasedVectorVariant);
class AreaBasedPortableVariant : public ::testing::TestWithParam<Variant> {};
class AreaBasedPacked422Variant : public ::testing::TestWithParam<Variant> {};

TEST_P(AreaBasedVariant, MatchesPathModel) {
  const Variant& v = GetParam();
  const size_t n = sizeof(kSettings) / sizeof(kSettings[0]);
  uint64_t seed = 1;
  for (int round = 0; round < Rounds(); ++round)
    for (const Geometry& g : StandardGeometries(v.layout, v.path))
      for (int32_t field : kFieldValues)
        for (Pattern p : {Pattern::Comb, Pattern::SmoothNoise, Pattern::Flat, Pattern::Random, Pattern::Ramp,
                          Pattern::MovingBlocks}) {
          ++seed;
          const Setting s = kSettings[(seed * 7 + static_cast<uint64_t>(round)) % n];
          const Call c{&v, g, s.edge_weight, s.threshold, field};
          const auto src = MakePicture(g, p, seed);
          const std::string ctx = Describe(c) + " " + PatternName(p) + " seed " + std::to_string(seed);
          if (!ExpectMatchesModel(g, src, nullptr, CallVariant(c), CallModel(c, v.path), ctx, OptionsFor(v))) return;
        }
}

// Every setting on a combed and a random picture of a size every path runs
// with its own arithmetic.
TEST_P(AreaBasedVariant, MatchesPathModelForEverySetting) {
  const Variant& v = GetParam();
  const Geometry g{v.layout, 64, 18, 80};
  uint64_t seed = 500;
  for (const Setting& s : kSettings)
    for (int32_t field : {0, 1})
      for (Pattern p : {Pattern::Comb, Pattern::Random, Pattern::SmoothNoise}) {
        const Call c{&v, g, s.edge_weight, s.threshold, field};
        const auto src = MakePicture(g, p, ++seed);
        ExpectMatchesModel(g, src, nullptr, CallVariant(c), CallModel(c, v.path), Describe(c) + " " + PatternName(p),
                           OptionsFor(v));
      }
}

// The worked scores: up 100, cur 160, down 120 with edge_weight 16 score
// 2375 on the portable path and 550 on the vector paths. Each path sees the
// score inside its smoothed sum, whose threshold boundary is checked.
TEST_P(AreaBasedVariant, WorkedScoresSitAtTheThresholdBoundary) {
  const Variant& v = GetParam();
  const bool portable = v.path == Path::Portable;
  const Geometry g{v.layout, 48, portable ? 6 : 8, 48};
  // Portable, line 1: s(0) = 60 * 60 = 3600 (line 0 mirrored), s(1) = 2400 -
  // 25 = 2375, s(2) = 0 - (40^2 * 256 >> 12) = -100: S = 3600 + 4750 - 100.
  // Vector, line 3 on halved samples 50, 50, 80, 60, 60: s1 = 0 - 450,
  // s2 = 600 - 50 = 550, s3 = 0 - 200: total = 550 - 225 - 100.
  const std::vector<int> lines = portable ? std::vector<int>{100, 160, 120, 120, 120, 120}
                                          : std::vector<int>{100, 100, 100, 160, 120, 120, 120, 120};
  const int line = portable ? 1 : 3;
  const int32_t sum = portable ? 8250 : 225;
  const auto src = LinesPicture(g, lines);
  for (int32_t threshold : {sum - 1, sum}) {
    const auto dst = RunOnce({&v, g, 16, threshold, 1}, src);
    const int group = v.group;
    for (ptrdiff_t i = 0; i < g.LineBytes(); ++i) {
      const bool fixed = !portable && (i < group || i >= g.Stride() - group);
      const int expect = threshold < sum || fixed ? 110 : 160;
      ASSERT_EQ(dst[line * g.Stride() + i], expect) << v.name << " threshold " << threshold << " byte " << i;
    }
  }
}

// A pure comb (even lines 60, odd lines 50) with edge_weight 0. Portable:
// every score 100, smoothed 400, 300 on line 0 and the last line. Vector:
// every total 25 + 12 + 12 = 49.
TEST_P(AreaBasedVariant, PureCombIsRebuiltBelowItsSmoothedScore) {
  const Variant& v = GetParam();
  const Geometry g{v.layout, 48, 12, 48};
  const std::vector<int> lines = PerLine(g.height, [](int y) { return y % 2 ? 50 : 60; });
  const auto src = LinesPicture(g, lines);
  const int group = v.group;
  struct Row {
    int32_t threshold;
    bool interior, outer;  // rebuilt: interior lines, line 0 / last line
  };
  const std::vector<Row> rows =
      v.path == Path::Portable
          ? std::vector<Row>{{299, true, true}, {300, true, false}, {399, true, false}, {400, false, false}}
          : std::vector<Row>{{0, true, true}, {48, true, true}, {49, false, false}};
  for (int32_t field : {0, 1})
    for (const Row& r : rows) {
      const auto dst = RunOnce({&v, g, 0, r.threshold, field}, src);
      const int kept = field ? 60 : 50;
      for (int y = field ? 1 : 0; y < g.height; y += 2) {
        const bool outer = y == 0 || y == g.height - 1;
        for (ptrdiff_t i = 0; i < g.LineBytes(); ++i) {
          bool rebuilt = outer ? r.outer : r.interior;
          if (v.path != Path::Portable) {
            // Vector paths: only tested lines follow the threshold; the rest
            // of the rebuilt field follows its fixed rules.
            const bool tested = y >= (field ? 3 : 2) && y <= g.height - (field ? 3 : 4);
            const bool fixed_average = (field && y == 1) || (!field && y == g.height - 2);
            const bool edge_group = i < group || i >= g.Stride() - group;
            const bool copied = v.path == Path::Sse2 && outer;
            rebuilt = fixed_average || copied || (tested && (edge_group || r.interior));
          }
          ASSERT_EQ(dst[y * g.Stride() + i], rebuilt ? kept : lines[y])
              << v.name << " field " << field << " threshold " << r.threshold << " line " << y << " byte " << i;
        }
      }
    }
}

// 77 everywhere: nothing is combed, but the MMX average of 77 and 77 is 76,
// which shows where its fixed rules average.
TEST_P(AreaBasedVariant, ConstantPictureComesBackExceptMmxAverages) {
  const Variant& v = GetParam();
  const Geometry g{v.layout, 64, 10, 64};
  const std::vector<uint8_t> src(g.Bytes(), 77);
  for (int32_t field : {0, 1, 256, 0x101})
    for (int32_t threshold : {-1, 0, 32767}) {
      const auto dst = RunOnce({&v, g, 16, threshold, field}, src);
      const bool keep_even = (field & 0xFF) != 0;
      for (size_t o = 0; o < dst.size(); ++o) {
        const int y = static_cast<int>(o / g.Stride());
        const ptrdiff_t i = static_cast<ptrdiff_t>(o % g.Stride());
        bool averaged = false;
        if (v.path == Path::Mmx && threshold >= 0 && y < g.height) {
          const bool tested =
              y % 2 == (keep_even ? 1 : 0) && y >= (keep_even ? 3 : 2) && y <= g.height - (keep_even ? 3 : 4);
          averaged = (keep_even ? y == 1 : y == g.height - 2) || (tested && (i < 8 || i >= g.Stride() - 8));
        }
        ASSERT_EQ(dst[o], averaged ? 76 : 77)
            << v.name << " field " << field << " threshold " << threshold << " line " << y << " byte " << i;
      }
    }
}

// The direction search at one combed pixel x of line 3: the kept lines 2
// and 4 hold `above` and `below` at x-2..x+2 and 40 and 200 elsewhere.
TEST_P(AreaBasedVariant, DirectionSearchOrderAndImprovementRule) {
  const Variant& v = GetParam();
  struct Row {
    const char* what;
    int above[5], below[5];
    int expect[3];  // portable, MMX, SSE2
  } rows[] = {
      // cost(+1) = cost(-1) = 60 against vertical 160: MMX (-1 first) and
      // the portable path take -1, SSE2 (+1 first) takes +1.
      {"equal costs", {0, 100, 40, 120, 0}, {255, 180, 200, 160, 255}, {150, 150, 130}},
      // Vertical 200, +1 costs 50: an improvement of 150 is ignored by the
      // vector paths. Then +2 costs 100: MMX still compares with 200 and
      // takes it; SSE2 compares with 50 and keeps the vertical average.
      {"150 then 100", {20, 100, 0, 0, 0}, {255, 255, 200, 150, 120}, {125, 70, 100}},
      {"150 alone", {0, 100, 0, 0, 0}, {255, 255, 200, 150, 255}, {125, 100, 100}},
      {"improvement 127", {0, 100, 0, 0, 0}, {255, 255, 200, 173, 255}, {136, 136, 137}},
      {"improvement 128", {0, 100, 0, 0, 0}, {255, 255, 200, 172, 255}, {136, 100, 100}},
  };
  const Geometry g{v.layout, 48, 8, 48};
  const ptrdiff_t x = 20;
  const ptrdiff_t step = v.layout == Layout::Planar420 ? 1 : 2;
  for (const Row& r : rows) {
    std::vector<int> lines = {40, 255, 40, 255, 200, 255, 200, 255};
    auto src = LinesPicture(g, lines);
    for (int k = 0; k < 5; ++k) {
      src[2 * g.Stride() + (x - 2 + k) * step] = static_cast<uint8_t>(r.above[k]);
      src[4 * g.Stride() + (x - 2 + k) * step] = static_cast<uint8_t>(r.below[k]);
    }
    const auto dst = RunOnce({&v, g, 0, 0, 1}, src);
    EXPECT_EQ(dst[3 * g.Stride() + x * step], r.expect[static_cast<int>(v.path)]) << v.name << " " << r.what;
  }
}

// Packed422, line 3 of a picture with the luma of kept lines 100 and the
// chroma 100 above and 120 below. Pixels 10, 15, 18 and 19 are combed
// (luma 250); the rest of line 3 has luma 104 and chroma 10.
TEST_P(AreaBasedPacked422Variant, PairRules) {
  const Variant& v = GetParam();
  const Geometry g{Layout::Packed422, 48, 8, 48};
  std::vector<uint8_t> src(g.Bytes());
  for (int y = 0; y < g.height; ++y)
    for (ptrdiff_t i = 0; i < g.Stride(); ++i) {
      const bool luma = i % 2 == 0;
      src[y * g.Stride() + i] = static_cast<uint8_t>(y == 3 ? (luma ? 104 : 10) : luma ? 100 : y < 3 ? 100 : 120);
    }
  for (ptrdiff_t px : {10, 15, 18, 19}) src[3 * g.Stride() + 2 * px] = 250;
  const auto dst = RunOnce({&v, g, 0, 100, 1}, src);
  const bool portable = v.path == Path::Portable;
  struct Pair {
    ptrdiff_t first_pixel;
    int y0, u, y1, v;
  } pairs[] = {
      // even pixel combed: U averaged; V back to the source on the portable
      // path, averaged on the vector paths
      {10, 100, 110, 104, portable ? 10 : 110},
      // odd pixel combed: the portable path keeps U and V, the vector paths
      // average both
      {14, 104, portable ? 10 : 110, 100, portable ? 10 : 110},
      {18, 100, 110, 100, 110},  // both combed
      {22, 104, 10, 104, 10},    // neither
  };
  for (const Pair& p : pairs) {
    const uint8_t* b = dst.data() + 3 * g.Stride() + 2 * p.first_pixel;
    EXPECT_EQ(b[0], p.y0) << v.name << " pair at " << p.first_pixel << " even luma";
    EXPECT_EQ(b[1], p.u) << v.name << " pair at " << p.first_pixel << " U";
    EXPECT_EQ(b[2], p.y1) << v.name << " pair at " << p.first_pixel << " odd luma";
    EXPECT_EQ(b[3], p.v) << v.name << " pair at " << p.first_pixel << " V";
  }
}

// With nothing combed only the fixed rules of the vector paths change the
// picture. Line y holds 10y + 1 (odd, so MMX and SSE2 averages differ).
// Per line: S source, A average of the lines around it, T tested line
// (first and last group averaged), C copy of the line above, c copy of the
// line below.
TEST_P(AreaBasedVectorVariant, FixedRules) {
  const Variant& v = GetParam();
  const struct {
    int height;
    int32_t field;
    const char* mmx;
    const char* sse2;
    bool packed_only;
  } rows[] = {
      {8, 1, "SASTSTSS", "SASTSTSC", false},
      {8, 0, "SSTSTSAS", "cSTSTSAS", false},
      {4, 1, "SASS", "SASC", false},
      {4, 0x100, "SSAS", "cSAS", false},
      {12, 0x101, "SASTSTSTSTSS", "SASTSTSTSTSC", false},
      // An odd height's last line is a kept line: it stays the source.
      {7, 1, "SASTSSS", "SASTSSS", true},
      {7, 0, "SSTSASS", "cSTSASS", true},
      {5, 1, "SASSS", "SASSS", true},
      {5, 0, "SSASS", "cSASS", true},
  };
  const int group = v.group;
  for (const auto& r : rows) {
    if (r.packed_only && v.layout != Layout::Packed422) continue;
    const Geometry g{v.layout, 48, r.height, 64};
    const std::vector<int> lines = PerLine(r.height, [](int y) { return 10 * y + 1; });
    const auto src = LinesPicture(g, lines);
    const auto dst = RunOnce({&v, g, 0, 32767, r.field}, src);
    const char* plan = v.path == Path::Mmx ? r.mmx : r.sse2;
    for (int y = 0; y < r.height; ++y)
      for (ptrdiff_t i = 0; i < g.Stride(); ++i) {
        const int average = ModelAverage(v.path, lines[y > 0 ? y - 1 : 0], lines[y + 1 < r.height ? y + 1 : y]);
        int expect = lines[y];
        switch (plan[y]) {
          case 'A':
            expect = average;
            break;
          case 'T':
            expect = i < group || i >= g.Stride() - group ? average : lines[y];
            break;
          case 'C':
            expect = lines[y - 1];
            break;
          case 'c':
            expect = lines[y + 1];
            break;
          default:
            break;
        }
        ASSERT_EQ(dst[y * g.Stride() + i], expect)
            << v.name << " height " << r.height << " field " << r.field << " line " << y << " byte " << i;
      }
  }
}

// Outside their ranges the vector variants give the portable picture.
TEST_P(AreaBasedVectorVariant, OutsideItsRangesRunsThePortableVariant) {
  const Variant& v = GetParam();
  const int group = v.group;
  const int32_t short_pitch = v.layout == Layout::Planar420 ? 2 * group : group;  // two groups per line
  const struct {
    const char* what;
    int32_t width, height, pitch, edge_weight, threshold;
  } rows[] = {
      {"2 lines", 64, 2, 64, 16, 100},
      {"3 lines", 64, 3, 64, 16, 100},
      {"two groups", short_pitch, 10, short_pitch, 16, 100},
      {"threshold -1", 64, 12, 64, 16, -1},
      {"threshold 32768", 64, 12, 64, 16, 32768},
      {"threshold min", 64, 12, 64, 16, kMin},
      {"edge_weight -1", 64, 12, 64, -1, 100},
      {"edge_weight 65536", 64, 12, 64, 65536, 100},
      {"width off the group", 64 - group / 2, 12, 64, 16, 100},
      {"pitch off the group", 64, 12, 64 + group / 2, 16, 100},
  };
  for (const auto& r : rows) {
    const Geometry g{v.layout, r.width, r.height, r.pitch};  // Planar420, 3 lines: both write nothing
    for (int32_t field : {0, 1}) {
      const Call c{&v, g, r.edge_weight, r.threshold, field};
      const auto src = MakePicture(g, Pattern::Random, 77);
      ExpectMatchesModel(g, src, nullptr, CallVariant(c), CallModel(c, Path::Portable), Describe(c) + " " + r.what,
                         OptionsFor(v));
    }
  }
}

// The portable comb score for |edge_weight| above 181 is that of exact
// arithmetic. Lines 0, 255, 255, ...: on line 1, s(0) = 65025, s(1) =
// -(65025 * 33124 >> 12) = -525851, s(2) = 0, so S = -986677 (a 32-bit
// product would have wrapped to a positive score). With the edge weight at
// its extreme any nonzero edge term puts S below every threshold.
TEST_P(AreaBasedVariant, PortableEdgeWeightBeyond181IsExact) {
  const Variant& v = GetParam();
  const Geometry g{v.layout, 48, 6, 48};
  const auto src = LinesPicture(g, {0, 255, 255, 255, 255, 255});
  const struct {
    int32_t edge_weight, threshold;
    int expect;
  } rows[] = {{182, -986678, 127}, {182, -986677, 255}, {-182, -986678, 127},      {-182, 0, 255},
              {kMin, kMin, 255},   {kMax, kMin, 255},   {(1 << 23) + 1, kMin, 255}};
  for (const auto& r : rows) {
    if (v.path != Path::Portable && r.edge_weight >= 0 && r.edge_weight <= 65535) continue;
    const auto dst = RunOnce({&v, g, r.edge_weight, r.threshold, 1}, src);
    for (ptrdiff_t i = 0; i < g.LineBytes(); ++i)
      ASSERT_EQ(dst[g.Stride() + i], r.expect)
          << v.name << " edge_weight " << r.edge_weight << " threshold " << r.threshold << " byte " << i;
  }
  // A pure comb has no edge term inside the picture: at the extreme edge
  // weight it is rebuilt as at edge_weight 0.
  const auto dst =
      RunOnce({&v, g, kMin, 0, 1}, LinesPicture(g, PerLine(g.height, [](int y) { return y % 2 ? 50 : 60; })));
  for (int y = 1; y < g.height; y += 2) EXPECT_EQ(dst[y * g.Stride() + 24], 60) << v.name << " line " << y;
}

// Portable: in a rising column the mirrored neighbour makes line 0 and the
// last line score (Y(1) - Y(0))^2 and (Y(h-2) - Y(h-1))^2 = 100 and their
// smoothed scores 200 - 100; the interior lines score -100. So at
// threshold 0 only line 0 (odd lines kept) or the last line (even lines
// kept) is rebuilt, from its one neighbour; at threshold 100 nothing is.
TEST_P(AreaBasedPortableVariant, MirrorsTheOuterLines) {
  const Variant& v = GetParam();
  const Geometry g{v.layout, 24, 8, 24};
  const std::vector<int> lines = PerLine(g.height, [](int y) { return 10 * y; });
  const auto src = LinesPicture(g, lines);
  for (int32_t field : {0, 1})
    for (int32_t threshold : {0, 100}) {
      const auto dst = RunOnce({&v, g, 0, threshold, field}, src);
      for (int y = 0; y < g.height; ++y)
        for (ptrdiff_t i = 0; i < g.LineBytes(); ++i) {
          int expect = lines[y];
          if (threshold == 0 && field == 0 && y == 0) expect = lines[1];
          if (threshold == 0 && field == 1 && y == g.height - 1) expect = lines[g.height - 2];
          ASSERT_EQ(dst[y * g.Stride() + i], expect)
              << v.name << " field " << field << " threshold " << threshold << " line " << y << " byte " << i;
        }
    }
}

// Pictures that make the rules meet at their edges: odd widths whose last
// pixel has no V byte, the last line combed against a guard page, lines of
// exactly three groups, lines of more than 4096 bytes (walked in two
// strips by the vector mask pass).
TEST_P(AreaBasedVariant, MatchesPathModelAtTheEdges) {
  const Variant& v = GetParam();
  const struct {
    int32_t width, height, pitch;
  } sizes[] = {{7, 4, 7},   {7, 5, 8},   {3, 3, 3},   {2, 2, 2},       {1, 4, 1},      {48, 4, 48}, {24, 4, 24},
               {24, 8, 24}, {24, 9, 24}, {16, 4, 16}, {16, 6, 16},     {32, 5, 32},    {48, 6, 48}, {48, 10, 48},
               {16, 7, 16}, {8, 9, 8},   {24, 1, 24}, {4128, 6, 4128}, {2064, 7, 2064}};
  uint64_t seed = 900;
  for (const auto& s : sizes) {
    const Geometry g{v.layout, s.width, s.height, s.pitch};
    for (int32_t field : {0, 1})
      for (int32_t threshold : {-1, 0, 50})
        for (Pattern p : {Pattern::Comb, Pattern::Random}) {
          const Call c{&v, g, 8, threshold, field};
          const auto src = MakePicture(g, p, ++seed);
          ExpectMatchesModel(g, src, nullptr, CallVariant(c), CallModel(c, v.path),
                             Describe(c) + " " + g.Describe() + " " + PatternName(p), OptionsFor(v));
        }
  }
}

TEST_P(AreaBasedVariant, ArgumentsThatDescribeNoPictureWriteNothing) {
  const Variant& v = GetParam();
  ExpectDegenerateSizesWriteNothing(v.layout, v.name,
                                    [&](const uint8_t* s, const uint8_t*, uint8_t* d, int32_t w, int32_t h, int32_t p) {
                                      v.Run(Args(v.layout, s, d, w, h, p, 1, nullptr, 16, 100));
                                    });
}

TEST_P(AreaBasedVariant, SameResultsFromEightThreads) {
  const Variant& v = GetParam();
  const Geometry g{v.layout, 352, 288, 352};
  std::vector<std::vector<uint8_t>> src(8), expect(8), got(8);
  for (int i = 0; i < 8; ++i) {
    src[i] = MakePicture(g, i % 2 ? Pattern::Comb : Pattern::SmoothNoise, 100 + i);
    expect[i].assign(g.Bytes(), 0);
    got[i].assign(g.Bytes(), 0);
    v.Run(Args(v.layout, src[i].data(), expect[i].data(), g.width, g.height, g.pitch, i % 2, nullptr, 16, 200));
  }
  RunConcurrently(8, [&](int i) {
    for (int rep = 0; rep < 10; ++rep)
      v.Run(Args(v.layout, src[i].data(), got[i].data(), g.width, g.height, g.pitch, i % 2, nullptr, 16, 200));
  });
  for (int i = 0; i < 8; ++i) EXPECT_EQ(CompareBytes(expect[i].data(), got[i].data(), g.Bytes(), g), "") << i;
}

std::string VariantName(const ::testing::TestParamInfo<Variant>& i) { return i.param.name; }
INSTANTIATE_TEST_SUITE_P(AllVariants, AreaBasedVariant, ::testing::ValuesIn(RunnableVariants(kOp)), VariantName);
INSTANTIATE_TEST_SUITE_P(Vector, AreaBasedVectorVariant,
                         ::testing::ValuesIn(VariantsWhere(kOp,
                                                           [](const Variant& v) { return v.path != Path::Portable; })),
                         VariantName);
INSTANTIATE_TEST_SUITE_P(Portable, AreaBasedPortableVariant,
                         ::testing::ValuesIn(VariantsWhere(kOp,
                                                           [](const Variant& v) { return v.path == Path::Portable; })),
                         VariantName);
INSTANTIATE_TEST_SUITE_P(
    Packed422, AreaBasedPacked422Variant,
    ::testing::ValuesIn(VariantsWhere(kOp, [](const Variant& v) { return v.layout == Layout::Packed422; })),
    VariantName);

// The export runs exactly the variant the dispatch rule names, testing its
// 4th and 7th arguments.
TEST(AreaBasedExport, RunsTheDispatchedVariant) {
  const struct {
    int32_t w, h, p, field, packed;
  } rows[] = {{720, 576, 720, 1, 0}, {360, 20, 368, 0, 1}, {720, 10, 724, 1, 257}, {352, 12, 352, 0x101, 256},
              {64, 8, 64, 256, 255}, {9, 6, 16, 1, 0},     {720, 570, 720, 0, 1}};
  for (const auto& r : rows) {
    const Layout layout = strovex::LayoutOf(r.packed);
    const Path path = strovex::ChoosePath(strovex::ProcessorFeatures, r.w, r.p);
    const Geometry g{layout, r.w, r.h, r.p};
    const auto src = MakePicture(g, Pattern::Comb, 99);
    ExpectMatchesModel(
        g, src, nullptr,
        [&](const uint8_t* s, const uint8_t*, uint8_t* d) {
          AreaBasedDeinterlace(s, d, 16, r.w, r.h, 100, r.p, r.field, r.packed);
        },
        [&](const uint8_t* s, const uint8_t*, uint8_t* d) { ModelAreaBased(path, g, 16, 100, r.field, s, d); },
        std::string("export, ") + PathName(path));
  }
}

}  // namespace
}  // namespace strovex_test
