// The motion-adaptive chroma step of 4:2:0 pictures: every row against a
// scalar model of its stated arithmetic, the picture driver on guarded
// pictures, and a table of small pictures with the samples it keeps or
// rebuilds.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "chroma/adaptive_chroma.h"
#include "core/levels.h"
#include "support/guarded_buffer.h"
#include "support/picture.h"

namespace strovex_stream {
namespace {

using strovex_test::FillCanary;
using strovex_test::Guard;
using strovex_test::GuardedBuffer;
using strovex_test::Rng;

// ------------------------------------------------------------------ model

// One plane of the model, on whole planes: `w` the input's plane, `n` the
// neighbour's, `out` receives the rebuilt lines only.
void ModelPlane(const uint8_t* w, const uint8_t* n, uint8_t* out, int lines, int cw, ptrdiff_t cp, bool keep_top,
                bool average_centre) {
  auto at = [cp](const uint8_t* p, int r, int x) { return static_cast<int>(p[r * cp + x]); };
  for (int r = keep_top ? 1 : 0; r < lines; r += 2) {
    // The kept lines next to r; at the border the one that exists, twice.
    const int ra = r == 0 ? 1 : r - 1;
    const int rb = r == lines - 1 ? r - 1 : r + 1;
    for (int x = 0; x < cw; ++x) {
      const int woven = at(w, r, x), prior = at(n, r, x);
      const int kept_change = std::abs(at(w, ra, x) - at(n, ra, x)) + std::abs(at(w, rb, x) - at(n, rb, x));
      const int limit =
          std::max(std::abs(woven - prior) / 2, average_centre ? 3 * kept_change / 8 : 9 * kept_change / 16);
      // Without the average: 5 W - W' over 4, rounded down (floor division
      // of a value that may be negative), within 0..255.
      const int extrapolated = static_cast<int>(std::floor((5.0 * woven - prior + 2) / 4));
      const int centre = average_centre ? (woven + prior + 1) / 2 : std::min(255, std::max(0, extrapolated));
      // Directions 0, -1, +1: the pair (above x+d, below x-d).
      int best_cost = 1 << 20, value = 0;
      const int directions[3] = {0, -1, 1};
      for (int d : directions) {
        if (d != 0 && (x == 0 || x == cw - 1)) continue;
        const int a = at(w, ra, x + d), b = at(w, rb, x - d);
        const int cost = std::abs(a - b) + (d == 0 ? 0 : 4);
        if (cost < best_cost) {
          best_cost = cost;
          value = (a + b + 1) / 2;
        }
      }
      out[r * cp + x] = static_cast<uint8_t>(std::min(std::max(value, centre - limit), centre + limit));
    }
  }
}

struct Picture420 {
  int32_t width, height, pitch;
  size_t Luma() const { return static_cast<size_t>(height) * static_cast<size_t>(pitch); }
  size_t Bytes() const { return Luma() * 3 / 2; }
};

// The whole step on a picture: `dst` as the driver must leave it.
void ModelPicture(const Picture420& g, const uint8_t* src, const uint8_t* neighbour, uint8_t* dst, bool keep_top,
                  bool kept_first, NeighbourTime time) {
  if (neighbour == nullptr || time == NeighbourTime::None) return;
  const int lines = g.height / 2, cw = g.width / 2;
  if (lines < 2) return;
  const bool average_centre = kept_first ? time == NeighbourTime::Before : time == NeighbourTime::After;
  for (int plane = 0; plane < 2; ++plane) {
    const size_t base = g.Luma() + static_cast<size_t>(plane) * g.Luma() / 4;
    ModelPlane(src + base, neighbour + base, dst + base, lines, cw, g.pitch / 2, keep_top, average_centre);
  }
}

// ------------------------------------------------------------- pictures

// Lines and pictures whose samples exercise every branch: uniform bytes,
// values near 0 and 255 (saturation of the limits and costs), a few levels
// only (ties of the direction costs), and neighbours that are equal, close
// or unrelated.
enum class Content { Random, Extremes, FewLevels, Still, Close };
const Content kContents[] = {Content::Random, Content::Extremes, Content::FewLevels, Content::Still, Content::Close};

uint8_t Sample(Rng& rng, Content c) {
  switch (c) {
    case Content::Extremes: {
      const uint8_t v[6] = {0, 1, 2, 253, 254, 255};
      return v[rng.Below(6)];
    }
    case Content::FewLevels:
      return static_cast<uint8_t>(100 + 4 * rng.Below(3));
    default:
      return rng.Byte();
  }
}

void FillLike(Rng& rng, Content c, const uint8_t* base, uint8_t* out, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (c == Content::Still && base != nullptr)
      out[i] = base[i];
    else if (c == Content::Close && base != nullptr)
      out[i] = static_cast<uint8_t>(std::min(255, std::max(0, base[i] + static_cast<int>(rng.Below(9)) - 4)));
    else
      out[i] = Sample(rng, c == Content::Still || c == Content::Close ? Content::Random : c);
  }
}

class AdaptiveChromaTest : public ::testing::Test {
 protected:
  void TearDown() override { SetLevelMaskForTesting(~LevelSet{0}); }
};

// ------------------------------------------------------------ the rows

// Each row on lines of every width from 1 to 80 and a few long ones, each
// line in a buffer of its own against an inaccessible page (after the last
// sample, or before the first), dst prefilled with a canary: the row writes
// exactly the `width` samples the model gives.
TEST_F(AdaptiveChromaTest, RowsMatchTheModel) {
  std::vector<int32_t> widths;
  for (int32_t w = 1; w <= 80; ++w) widths.push_back(w);
  for (int32_t w : {127, 128, 129, 360, 361}) widths.push_back(w);
  const int rounds = 2 * strovex_test::Rounds();
  for (const auto& row : kAdaptiveChromaLineRows) {
    if ((DetectedLevels() & LevelBit(row.level)) == 0) continue;
    for (Guard guard : {Guard::After, Guard::Before, Guard::BeforeMisaligned}) {
      for (int32_t w : widths) {
        for (int round = 0; round < rounds; ++round) {
          for (Content content : kContents) {
            const uint64_t seed = 0x5eed0000u + static_cast<uint64_t>(w) * 131 + static_cast<uint64_t>(round) * 7 +
                                  static_cast<uint64_t>(content);
            Rng rng(seed);
            const size_t n = static_cast<size_t>(w);
            GuardedBuffer above(n, guard), below(n, guard), woven(n, guard), n_above(n, guard), n_below(n, guard),
                n_woven(n, guard);
            FillLike(rng, content == Content::Still || content == Content::Close ? Content::Random : content, nullptr,
                     above.data(), n);
            FillLike(rng, content == Content::Still || content == Content::Close ? Content::Random : content, nullptr,
                     below.data(), n);
            FillLike(rng, content == Content::Still || content == Content::Close ? Content::Random : content, nullptr,
                     woven.data(), n);
            FillLike(rng, content, above.data(), n_above.data(), n);
            FillLike(rng, content, below.data(), n_below.data(), n);
            FillLike(rng, content, woven.data(), n_woven.data(), n);
            for (int32_t average = 0; average <= 1; ++average) {
              // Slack on both sides of dst, which the row must not touch.
              constexpr size_t kSlack = 40;
              std::vector<uint8_t> expected(n + 2 * kSlack), actual(n + 2 * kSlack);
              FillCanary(expected.data(), expected.size(), seed);
              actual = expected;
              // The model writes its lines into a picture of 3 lines.
              std::vector<uint8_t> w3(3 * n), n3(3 * n), out3(3 * n);
              memcpy(w3.data(), above.data(), n);
              memcpy(w3.data() + n, woven.data(), n);
              memcpy(w3.data() + 2 * n, below.data(), n);
              memcpy(n3.data(), n_above.data(), n);
              memcpy(n3.data() + n, n_woven.data(), n);
              memcpy(n3.data() + 2 * n, n_below.data(), n);
              ModelPlane(w3.data(), n3.data(), out3.data(), 3, w, static_cast<ptrdiff_t>(n), /*keep_top=*/true,
                         average != 0);
              memcpy(expected.data() + kSlack, out3.data() + n, n);
              row.fn(AdaptiveChromaLine{above.data(), below.data(), woven.data(), n_above.data(), n_below.data(),
                                        n_woven.data(), actual.data() + kSlack, w, average});
              ASSERT_EQ(expected, actual) << row.name << " width " << w << " guard " << strovex_test::GuardName(guard)
                                          << " seed " << seed << " average_centre " << average;
            }
          }
        }
      }
    }
  }
}

// A row in place (dst = woven), as the driver calls it when src is dst.
TEST_F(AdaptiveChromaTest, RowsInPlace) {
  for (const auto& row : kAdaptiveChromaLineRows) {
    if ((DetectedLevels() & LevelBit(row.level)) == 0) continue;
    for (int32_t w : {1, 2, 17, 18, 33, 34, 64, 97, 100, 201}) {
      Rng rng(0xabcdu + static_cast<uint64_t>(w));
      const size_t n = static_cast<size_t>(w);
      std::vector<uint8_t> lines(6 * n);
      for (auto& b : lines) b = rng.Byte();
      std::vector<uint8_t> separate(n),
          in_place(lines.begin() + 2 * static_cast<ptrdiff_t>(n), lines.begin() + 3 * static_cast<ptrdiff_t>(n));
      const uint8_t* p = lines.data();
      row.fn(AdaptiveChromaLine{p, p + n, p + 2 * n, p + 3 * n, p + 4 * n, p + 5 * n, separate.data(), w, 1});
      row.fn(AdaptiveChromaLine{p, p + n, in_place.data(), p + 3 * n, p + 4 * n, p + 5 * n, in_place.data(), w, 1});
      EXPECT_EQ(separate, in_place) << row.name << " width " << w;
    }
  }
}

// ------------------------------------------------------- the pictures

// The driver on guarded pictures of many geometries (odd chroma widths,
// pitch above width, chroma planes of 1 to 9 lines), every field and time
// setting and every level: dst prefilled with a canary keeps it everywhere
// but in the rebuilt samples.
TEST_F(AdaptiveChromaTest, PicturesMatchTheModelAtEveryLevel) {
  const Picture420 geometries[] = {{2, 2, 2},      {4, 4, 4},     {6, 4, 8},    {8, 6, 8},
                                   {2, 8, 2},      {34, 10, 34},  {36, 12, 48}, {66, 18, 66},
                                   {100, 14, 104}, {130, 8, 130}, {72, 16, 72}, {70, 12, 80}};
  const NeighbourTime times[] = {NeighbourTime::None, NeighbourTime::Before, NeighbourTime::After};
  int case_index = 0;
  for (const Picture420& g : geometries) {
    for (Content content : kContents) {
      const uint64_t seed = 0xc0ffee00u + static_cast<uint64_t>(case_index++);
      Rng rng(seed);
      GuardedBuffer src(g.Bytes()), neighbour(g.Bytes(), Guard::Before), dst(g.Bytes());
      FillLike(rng, content == Content::Still || content == Content::Close ? Content::Random : content, nullptr,
               src.data(), g.Bytes());
      FillLike(rng, content, src.data(), neighbour.data(), g.Bytes());
      for (int keep_top = 0; keep_top <= 1; ++keep_top) {
        for (int kept_first = 0; kept_first <= 1; ++kept_first) {
          for (NeighbourTime time : times) {
            std::vector<uint8_t> expected(g.Bytes());
            FillCanary(expected.data(), expected.size(), seed + 1);
            ModelPicture(g, src.data(), neighbour.data(), expected.data(), keep_top != 0, kept_first != 0, time);
            for (int top = kLevelCount - 1; top >= 0; --top) {
              SetLevelMaskForTesting((LevelSet{2} << top) - 1);
              FillCanary(dst.data(), dst.size(), seed + 1);
              AdaptiveChroma(AdaptiveChromaCall{src.data(), neighbour.data(), dst.data(), g.width, g.height, g.pitch,
                                                keep_top != 0, kept_first != 0, time});
              ASSERT_EQ(0, memcmp(expected.data(), dst.data(), g.Bytes()))
                  << g.width << "x" << g.height << " pitch " << g.pitch << " seed " << seed << " keep_top " << keep_top
                  << " kept_first " << kept_first << " time " << static_cast<int>(time) << " levels up to "
                  << LevelName(static_cast<Level>(top));
            }
          }
        }
      }
    }
  }
}

// In place (dst = src) gives the picture of a separate dst that held a copy.
TEST_F(AdaptiveChromaTest, InPlaceEqualsSeparate) {
  const Picture420 g{68, 20, 72};
  Rng rng(77);
  std::vector<uint8_t> src(g.Bytes()), neighbour(g.Bytes());
  for (auto& b : src) b = rng.Byte();
  for (size_t i = 0; i < neighbour.size(); ++i) neighbour[i] = i % 3 == 0 ? src[i] : rng.Byte();
  std::vector<uint8_t> separate = src, in_place = src;
  AdaptiveChroma(
      {src.data(), neighbour.data(), separate.data(), g.width, g.height, g.pitch, true, true, NeighbourTime::Before});
  AdaptiveChroma({in_place.data(), neighbour.data(), in_place.data(), g.width, g.height, g.pitch, true, true,
                  NeighbourTime::Before});
  EXPECT_EQ(separate, in_place);
  EXPECT_NE(separate, src);
}

// ------------------------------------------------ small pictures, by hand

// 8x8 pictures: each chroma plane 4 lines of 4 samples. Lines are written
// top to bottom; `expected` is the plane after the step (both planes hold
// the same samples), the luma is never touched.
struct SmallCase {
  const char* name;
  uint8_t frame[4][4];
  uint8_t neighbour[4][4];
  bool keep_top, kept_first;
  NeighbourTime time;
  uint8_t expected[4][4];
};

const SmallCase kSmallCases[] = {
    {"still: vertical detail the other field shows is kept",
     {{80, 80, 80, 80}, {80, 200, 200, 80}, {80, 80, 80, 80}, {30, 30, 30, 30}},
     {{80, 80, 80, 80}, {80, 200, 200, 80}, {80, 80, 80, 80}, {30, 30, 30, 30}},
     true,
     true,
     NeighbourTime::Before,
     {{80, 80, 80, 80}, {80, 200, 200, 80}, {80, 80, 80, 80}, {30, 30, 30, 30}}},
    {"moving block: only in the other field's time, rebuilt from the kept lines",
     {{80, 80, 80, 80}, {80, 200, 200, 80}, {80, 80, 80, 80}, {80, 80, 80, 80}},
     {{80, 80, 80, 80}, {80, 80, 80, 80}, {80, 80, 80, 80}, {80, 80, 80, 80}},
     true,
     true,
     NeighbourTime::Before,
     {{80, 80, 80, 80}, {80, 80, 80, 80}, {80, 80, 80, 80}, {80, 80, 80, 80}}},
    {"moving block, later field kept: rebuilt only as far as it changed (centre 230 = 200 + 120 / 4, limit 60)",
     {{80, 80, 80, 80}, {80, 200, 200, 80}, {80, 80, 80, 80}, {80, 80, 80, 80}},
     {{80, 80, 80, 80}, {80, 80, 80, 80}, {80, 80, 80, 80}, {80, 80, 80, 80}},
     true,
     false,
     NeighbourTime::Before,
     {{80, 80, 80, 80}, {80, 170, 170, 80}, {80, 80, 80, 80}, {80, 80, 80, 80}}},
    {"first frame, neighbour after: centre moved on from the neighbour (110 = 100 + 40 / 4), limit 27 = 9 x 48 / 16",
     {{40, 40, 40, 40}, {100, 100, 100, 100}, {40, 40, 40, 40}, {40, 40, 40, 40}},
     {{64, 64, 64, 64}, {60, 60, 60, 60}, {64, 64, 64, 64}, {40, 40, 40, 40}},
     true,
     true,
     NeighbourTime::After,
     {{40, 40, 40, 40}, {83, 83, 83, 83}, {40, 40, 40, 40}, {40, 40, 40, 40}}},
    {"moving diagonal edge: rebuilt along the edge",
     {{10, 10, 10, 200}, {250, 250, 250, 250}, {10, 200, 200, 200}, {250, 250, 250, 250}},
     {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
     true,
     true,
     NeighbourTime::Before,
     {{10, 10, 10, 200}, {10, 10, 200, 200}, {10, 200, 200, 200}, {10, 200, 200, 200}}},
    {"scene cut: every sample of the other field rebuilt",
     {{100, 100, 100, 100}, {160, 160, 160, 160}, {100, 100, 100, 100}, {160, 160, 160, 160}},
     {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
     true,
     true,
     NeighbourTime::Before,
     {{100, 100, 100, 100}, {100, 100, 100, 100}, {100, 100, 100, 100}, {100, 100, 100, 100}}},
    {"scene cut, bottom field kept: lines 0 and 2 rebuilt, limited (centre 15, limit 75)",
     {{30, 30, 30, 30}, {100, 100, 100, 100}, {30, 30, 30, 30}, {100, 100, 100, 100}},
     {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
     false,
     true,
     NeighbourTime::Before,
     {{90, 90, 90, 90}, {100, 100, 100, 100}, {90, 90, 90, 90}, {100, 100, 100, 100}}},
    {"first frame without a neighbour: nothing changes",
     {{100, 100, 100, 100}, {160, 160, 160, 160}, {100, 100, 100, 100}, {160, 160, 160, 160}},
     {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
     true,
     true,
     NeighbourTime::None,
     {{100, 100, 100, 100}, {160, 160, 160, 160}, {100, 100, 100, 100}, {160, 160, 160, 160}}},
};

TEST_F(AdaptiveChromaTest, SmallPictures) {
  const Picture420 g{8, 8, 8};
  for (const SmallCase& c : kSmallCases) {
    std::vector<uint8_t> frame(g.Bytes()), neighbour(g.Bytes()), expected(g.Bytes());
    for (size_t i = 0; i < g.Luma(); ++i) {
      frame[i] = static_cast<uint8_t>(i * 7);
      neighbour[i] = static_cast<uint8_t>(i * 13 + 5);
    }
    expected = frame;
    for (int plane = 0; plane < 2; ++plane)
      for (int r = 0; r < 4; ++r)
        for (int x = 0; x < 4; ++x) {
          const size_t at = g.Luma() + static_cast<size_t>(plane) * g.Luma() / 4 + static_cast<size_t>(r) * 4 +
                            static_cast<size_t>(x);
          frame[at] = c.frame[r][x];
          neighbour[at] = c.neighbour[r][x];
          expected[at] = c.expected[r][x];
        }
    for (int top = kLevelCount - 1; top >= 0; --top) {
      SetLevelMaskForTesting((LevelSet{2} << top) - 1);
      std::vector<uint8_t> dst = frame;
      AdaptiveChroma(
          {frame.data(), neighbour.data(), dst.data(), g.width, g.height, g.pitch, c.keep_top, c.kept_first, c.time});
      EXPECT_EQ(expected, dst) << c.name << ", levels up to " << LevelName(static_cast<Level>(top));
    }
  }
  // No neighbour at all is the same as none in time.
  std::vector<uint8_t> frame(g.Bytes(), 9), dst(g.Bytes(), 9);
  frame[g.Luma() + 4] = 250;
  AdaptiveChroma({frame.data(), nullptr, dst.data(), g.width, g.height, g.pitch, true, true, NeighbourTime::Before});
  EXPECT_EQ(std::vector<uint8_t>(g.Bytes(), 9), dst);
}

}  // namespace
}  // namespace strovex_stream
