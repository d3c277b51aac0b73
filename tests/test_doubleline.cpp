// Line doubling: every variant against its path model, the line plan, the
// averages, the dispatcher and the arguments that describe no picture.
#include <gtest/gtest.h>
#include <string.h>

#include "frame/dispatch.h"
#include "strovex.h"
#include "support/check.h"
#include "support/degenerate.h"
#include "support/models.h"
#include "support/variants.h"

namespace strovex_test {
namespace {

using Variant = TestVariant<strovex::DoubleLineKernels>;

const strovex::Operation<strovex::DoubleLineKernels>& kOp = strovex::kDoubleLine;

class DoubleLineVariant : public ::testing::TestWithParam<Variant> {};

// The closure captures by value, so it holds its own copies of the variant, geometry and field and
// can outlive this call. Its second argument, the previous picture, stays unnamed because line
// doubling reads a single source picture.
PictureCall CallVariant(const Variant& v, const Geometry& g, int32_t field) {
  return [=](const uint8_t* s, const uint8_t*, uint8_t* d) {
    v.Run(Args(v.layout, s, d, g.width, g.height, g.pitch, field));
  };
}
// Takes the same arguments as CallVariant so that both can be handed to one comparison. Only the
// variant's path reaches the model, so two implementations of one path are held to the same bytes.
PictureCall CallModel(const Variant& v, const Geometry& g, int32_t field) {
  return [=](const uint8_t* s, const uint8_t*, uint8_t* d) { ModelDoubleLine(v.path, g, field, s, d); };
}

TEST_P(DoubleLineVariant, MatchesPathModel) {
  const Variant& v = GetParam();
  CheckOptions opt;
  // MMX registers share storage with the x87 stack, so this check is requested for the MMX path
  // alone.
  opt.check_mmx_state = v.path == Path::Mmx;
  uint64_t seed = 1;
  for (int round = 0; round < Rounds(); ++round)
    for (const Geometry& g : StandardGeometries(v.layout, v.path))
      for (int32_t field : kFieldValues)
        for (Pattern p : {Pattern::Random, Pattern::Comb, Pattern::Ramp}) {
          // Stepping the seed before each picture gives every combination in every round its own
          // value, and the context string carries it so that a failing picture can be rebuilt.
          ++seed;
          const auto src = MakePicture(g, p, seed);
          const std::string ctx = std::string(v.name) + " field " + std::to_string(field) + " " + PatternName(p) +
                                  " seed " + std::to_string(seed);
          // Stops at the first mismatch, since the remaining combinations would mostly repeat the
          // same failure.
          if (!ExpectMatchesModel(g, src, nullptr, CallVariant(v, g, field), CallModel(v, g, field), ctx, opt)) return;
        }
}

// Each line of the source holds one value (10 * line + 1, odd, so that the
// three averages differ); the rows give the source of every dst line.
TEST_P(DoubleLineVariant, LinePlanOfTheSmallestPictures) {
  const Variant& v = GetParam();
  // 32 is a multiple of 16, which suits both vector paths; 24 is a multiple of 8 only and serves
  // the portable path.
  const int32_t w = v.path == Path::Portable ? 24 : 32;
  struct Row {
    int height;
    int32_t field;
    std::vector<std::pair<int, int>> lines;  // (above, below); equal for a copy
  } rows[] = {
      {2, 1, {{0, 0}, {0, 0}}},
      {2, 0, {{1, 1}, {1, 1}}},
      {4, 1, {{0, 0}, {0, 2}, {2, 2}, {2, 2}}},
      {4, 0x101, {{0, 0}, {0, 2}, {2, 2}, {2, 2}}},
      {4, 0, {{1, 1}, {1, 1}, {1, 3}, {3, 3}}},
      {4, 256, {{1, 1}, {1, 1}, {1, 3}, {3, 3}}},
      {6, 1, {{0, 0}, {0, 2}, {2, 2}, {2, 4}, {4, 4}, {4, 4}}},
      {6, 0, {{1, 1}, {1, 1}, {1, 3}, {3, 3}, {3, 5}, {5, 5}}},
  };
  for (const Row& r : rows) {
    const Geometry g{v.layout, w, r.height, w};
    std::vector<uint8_t> src(g.Bytes(), 0), dst(g.Bytes(), 0);
    for (int y = 0; y < r.height; ++y) memset(src.data() + y * g.Stride(), 10 * y + 1, g.Stride());
    v.Run(Args(v.layout, src.data(), dst.data(), g.width, g.height, g.pitch, r.field));
    for (int y = 0; y < r.height; ++y) {
      const auto [a, b] = r.lines[y];
      const uint8_t expect = a == b ? 10 * a + 1 : ModelAverage(v.path, 10 * a + 1, 10 * b + 1);
      for (ptrdiff_t i = 0; i < g.LineBytes(); ++i)
        ASSERT_EQ(dst[y * g.Stride() + i], expect)
            << v.name << " height " << r.height << " field " << r.field << " line " << y << " byte " << i;
    }
  }
}

// The portable path rounds the half sum down, MMX halves each byte before adding, and SSE2 rounds
// up. So 3 and 5 give 4, then 1 + 2 = 3, then 4. The result is picked by the numeric value of
// Path, so the columns must keep the enum's order.
TEST_P(DoubleLineVariant, AveragedBytesRoundPerPath) {
  const Variant& v = GetParam();
  // (above, below) -> portable, MMX, SSE2
  const struct {
    uint8_t a, b, r[3];
  } rows[] = {{1, 1, {1, 0, 1}}, {1, 2, {1, 1, 2}}, {3, 5, {4, 3, 4}}, {255, 255, {255, 254, 255}}, {0, 1, {0, 0, 1}}};
  const Geometry g{v.layout, 16, 4, 16};
  for (const auto& row : rows) {
    std::vector<uint8_t> src(g.Bytes(), 0), dst(g.Bytes(), 0);
    memset(src.data(), row.a, g.Stride());
    memset(src.data() + 2 * g.Stride(), row.b, g.Stride());
    v.Run(Args(v.layout, src.data(), dst.data(), g.width, g.height, g.pitch, 1));
    EXPECT_EQ(dst[g.Stride()], row.r[static_cast<int>(v.path)]) << v.name << " " << int(row.a) << "," << int(row.b);
  }
}

TEST_P(DoubleLineVariant, SlackBytesOfAveragedLinesOnlyOnVectorPaths) {
  const Variant& v = GetParam();
  const Geometry g{v.layout, 16, 6, 32};
  const auto src = MakePicture(g, Pattern::Random, 7);
  std::vector<uint8_t> dst(g.Bytes(), 0xEE);
  v.Run(Args(v.layout, src.data(), dst.data(), g.width, g.height, g.pitch, 1));
  for (int y = 0; y < g.height; ++y) {
    const bool averaged = y % 2 == 1 && y < g.height - 1;
    for (ptrdiff_t i = g.LineBytes(); i < g.Stride(); ++i) {
      const uint8_t got = dst[y * g.Stride() + i];
      if (averaged && v.path != Path::Portable)
        ASSERT_EQ(got, ModelAverage(v.path, src[(y - 1) * g.Stride() + i], src[(y + 1) * g.Stride() + i]))
            << v.name << " line " << y << " byte " << i;
      else
        ASSERT_EQ(got, 0xEE) << v.name << " wrote slack byte " << i << " of line " << y;
    }
  }
  if (v.layout == Layout::Planar420) {
    // Both chroma planes together take half the luma size, so one comparison covers them, slack
    // included.
    const size_t luma = static_cast<size_t>(g.height) * g.pitch;
    EXPECT_EQ(memcmp(dst.data() + luma, src.data() + luma, luma / 2), 0) << "chroma block is copied whole";
  }
}

TEST_P(DoubleLineVariant, ArgumentsThatDescribeNoPictureWriteNothing) {
  const Variant& v = GetParam();
  ExpectDegenerateSizesWriteNothing(
      v.layout, v.name,
      [&](const uint8_t* s, const uint8_t*, uint8_t* d, int32_t w, int32_t h, int32_t p) {
        v.Run(Args(v.layout, s, d, w, h, p, 1));
      },
      /*single_line_too=*/true);
}

TEST_P(DoubleLineVariant, SameResultsFromEightThreads) {
  const Variant& v = GetParam();
  const Geometry g{v.layout, 352, 288, 352};
  std::vector<std::vector<uint8_t>> src(8), expect(8), got(8);
  for (int i = 0; i < 8; ++i) {
    src[i] = MakePicture(g, Pattern::Random, 100 + i);
    expect[i].assign(g.Bytes(), 0);
    got[i].assign(g.Bytes(), 0);
    // The expected pictures come from the same variant run serially, so a later difference points
    // to state shared between calls rather than to wrong arithmetic.
    v.Run(Args(v.layout, src[i].data(), expect[i].data(), g.width, g.height, g.pitch, i % 2));
  }
  // Each thread works on its own buffers, with the field alternating between threads; the repeats
  // make the calls more likely to overlap.
  RunConcurrently(8, [&](int i) {
    for (int rep = 0; rep < 20; ++rep)
      v.Run(Args(v.layout, src[i].data(), got[i].data(), g.width, g.height, g.pitch, i % 2));
  });
  for (int i = 0; i < 8; ++i) EXPECT_EQ(CompareBytes(expect[i].data(), got[i].data(), g.Bytes(), g), "") << i;
}

INSTANTIATE_TEST_SUITE_P(AllVariants, DoubleLineVariant, ::testing::ValuesIn(RunnableVariants(kOp)),
                         [](const ::testing::TestParamInfo<Variant>& i) { return std::string(i.param.name); });

// The export runs exactly the variant the dispatch rule names.
TEST(DoubleLineExport, RunsTheDispatchedVariant) {
  // With all processor flags set, the rows reach SSE2, MMX, portable, SSE2, SSE2 and portable in
  // turn. Values such as 256 and 257 in packed check that its low byte alone selects the layout.
  const struct {
    int32_t w, h, p, field, packed;
  } rows[] = {{720, 576, 720, 1, 0},      {360, 20, 368, 0, 1},  {720, 10, 724, 1, 257},
              {352, 12, 352, 0x101, 256}, {64, 8, 64, 256, 255}, {9, 6, 16, 1, 0}};
  for (const auto& r : rows) {
    const Layout layout = strovex::LayoutOf(r.packed);
    // The path is worked out from the flags of the running processor, so the expectation follows
    // the machine. Width and pitch go in as pixels for both layouts.
    const Path path = strovex::ChoosePath(strovex::ProcessorFeatures, r.w, r.p);
    const Geometry g{layout, r.w, r.h, r.p};
    const auto src = MakePicture(g, Pattern::Random, 99);
    ExpectMatchesModel(
        g, src, nullptr,
        [&](const uint8_t* s, const uint8_t*, uint8_t* d) {
          DoubleLine_Deinterlace(s, d, r.w, r.h, r.p, r.field, r.packed);
        },
        [&](const uint8_t* s, const uint8_t*, uint8_t* d) { ModelDoubleLine(path, g, r.field, s, d); },
        std::string("export, ") + PathName(path));
  }
}

}  // namespace
}  // namespace strovex_test
