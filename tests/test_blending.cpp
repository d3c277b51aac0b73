// Vertical blending: every variant against its path model, the blend
// formulas, the dispatcher and the arguments that describe no picture (which
// bytes each path writes: test_conformance.cpp).
#include <gtest/gtest.h>
#include <string.h>

#include "frame/dispatch.h"
#include "strovex.h"
#include "support/check.h"
#include "support/degenerate.h"
#include "support/model_blending.h"
#include "support/variants.h"

namespace strovex_test {
namespace {

using Variant = TestVariant<strovex::BlendKernels>;

const strovex::Operation<strovex::BlendKernels>& kOp = strovex::kBlending;

class BlendingVariant : public ::testing::TestWithParam<Variant> {};

PictureCall CallVariant(const Variant& v, const Geometry& g, int32_t field) {
  return [=](const uint8_t* s, const uint8_t*, uint8_t* d) {
    EXPECT_EQ(v.Run(Args(v.layout, s, d, g.width, g.height, g.pitch, field)), 1) << v.name;
  };
}
PictureCall CallModel(const Variant& v, const Geometry& g) {
  return [=](const uint8_t* s, const uint8_t*, uint8_t* d) { ModelBlending(v.path, g, s, d); };
}

// The standard sizes plus chroma pitches that end in a part group: 20 and
// 180 bytes (a last group of 4 on MMX), 24 and 360 bytes (SSE2: 16 + 8).
std::vector<Geometry> Geometries(const Variant& v) {
  std::vector<Geometry> out = StandardGeometries(v.layout, v.path);
  const Geometry extra[] = {{v.layout, 40, 6, 40},
                            {v.layout, 360, 8, 360},
                            {v.layout, 48, 10, 48},
                            {v.layout, 32, 12, 40},
                            {v.layout, 720, 6, 720}};
  for (const Geometry& g : extra) {
    const int32_t group = v.group;
    if (g.width % group == 0 && g.pitch % group == 0) out.push_back(g);
  }
  return out;
}

TEST_P(BlendingVariant, MatchesPathModel) {
  const Variant& v = GetParam();
  CheckOptions opt;
  opt.check_mmx_state = v.path == Path::Mmx;
  uint64_t seed = 1000;
  for (int round = 0; round < Rounds(); ++round)
    for (const Geometry& g : Geometries(v))
      for (Pattern p : kAllPatterns) {
        ++seed;
        const int32_t field = kFieldValues[seed % 4];
        const auto src = MakePicture(g, p, seed);
        const std::string ctx = std::string(v.name) + " field " + std::to_string(field) + " " + PatternName(p) +
                                " seed " + std::to_string(seed);
        if (!ExpectMatchesModel(g, src, nullptr, CallVariant(v, g, field), CallModel(v, g), ctx, opt)) return;
      }
}

// Worked values: above, centre, below -> portable, MMX, SSE2. The Planar420
// chroma planes of the SSE2 path use the MMX formula.
TEST_P(BlendingVariant, WorkedValues) {
  const Variant& v = GetParam();
  const struct {
    uint8_t a, c, b, r[3];
  } rows[] = {{1, 1, 1, {1, 0, 1}},       {3, 3, 3, {3, 1, 3}},         {0, 0, 1, {0, 0, 1}},
              {10, 20, 30, {20, 19, 20}}, {0, 255, 0, {127, 127, 128}}, {255, 255, 255, {255, 253, 255}},
              {2, 2, 2, {2, 1, 2}},       {4, 4, 4, {4, 4, 4}}};
  // Planar420 of 6 lines: luma lines 0..2 and chroma lines 0..2 hold a, c, b.
  const Geometry g{v.layout, 32, v.layout == Layout::Planar420 ? 6 : 3, 32};
  const ptrdiff_t S = g.Stride();
  for (const auto& row : rows) {
    std::vector<uint8_t> src(g.Bytes(), 0), dst(g.Bytes(), 0xEE);
    const uint8_t values[3] = {row.a, row.c, row.b};
    for (int y = 0; y < 3; ++y) memset(src.data() + y * S, values[y], S);
    const size_t luma = static_cast<size_t>(g.height) * g.pitch;
    if (v.layout == Layout::Planar420)
      for (size_t plane : {luma, luma + luma / 4})
        for (int y = 0; y < 3; ++y) memset(src.data() + plane + y * (S / 2), values[y], S / 2);
    v.Run(Args(v.layout, src.data(), dst.data(), g.width, g.height, g.pitch, 1));
    const int path = static_cast<int>(v.path);
    const std::string ctx =
        std::string(v.name) + " " + std::to_string(row.a) + "," + std::to_string(row.c) + "," + std::to_string(row.b);
    EXPECT_EQ(dst[S + 5], row.r[path]) << ctx;
    if (v.layout == Layout::Planar420) {
      const uint8_t chroma = row.r[v.path == Path::Portable ? 0 : 1];
      EXPECT_EQ(dst[luma + S / 2 + 3], chroma) << ctx << " chroma plane 1";
      EXPECT_EQ(dst[luma + luma / 4 + S / 2 + 3], chroma) << ctx << " chroma plane 2";
    }
  }
}

// Over every combination of above, centre and below: the path's formula,
// and how it compares with the portable one (MMX: 2 lower in 1/32, 1 lower
// in 9/16, equal in 13/32; SSE2: 1 higher in 3/4, equal in 1/4). A Packed422
// picture of 3 lines carries all 256 centre values in its middle line.
TEST(BlendingFormulas, EveryCombinationAgainstPortable) {
  const Geometry g{Layout::Packed422, 128, 3, 128};
  std::vector<uint8_t> src(g.Bytes()), got(g.Bytes());
  for (size_t x = 0; x < 256; ++x) src[256 + x] = static_cast<uint8_t>(x);
  const struct {
    Path path;
    long expect[5];  // counts of difference -2, -1, 0, +1, +2 against portable, in 1/32 of 2^24
  } paths[] = {{Path::Mmx, {1, 18, 13, 0, 0}}, {Path::Sse2, {0, 0, 8, 24, 0}}};
  for (const Variant& v : VariantsWhere(kOp, [](const Variant& v) { return v.layout == Layout::Packed422; }))
    for (const auto& row : paths) {
      if (row.path != v.path) continue;
      long counts[5] = {0, 0, 0, 0, 0};
      long mismatches = 0;
      for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) {
          memset(src.data(), a, 256);
          memset(src.data() + 512, b, 256);
          v.Run(Args(v.layout, src.data(), got.data(), g.width, g.height, g.pitch, 1));
          for (int c = 0; c < 256; ++c) {
            const int portable = (a + 2 * c + b) / 4;
            const int diff = got[256 + c] - portable;
            if (got[256 + c] != ModelBlend(row.path, false, a, c, b)) ++mismatches;
            if (diff >= -2 && diff <= 2) ++counts[diff + 2];
          }
        }
      EXPECT_EQ(mismatches, 0) << v.name;
      for (int d = 0; d < 5; ++d) EXPECT_EQ(counts[d], row.expect[d] * (1L << 19)) << v.name << " difference " << d - 2;
    }
}

TEST_P(BlendingVariant, ArgumentsThatDescribeNoPictureWriteNothing) {
  const Variant& v = GetParam();
  ExpectDegenerateSizesWriteNothing(v.layout, v.name,
                                    [&](const uint8_t* s, const uint8_t*, uint8_t* d, int32_t w, int32_t h, int32_t p) {
                                      EXPECT_EQ(v.Run(Args(v.layout, s, d, w, h, p, 1)), 1);
                                    });
}

INSTANTIATE_TEST_SUITE_P(AllVariants, BlendingVariant, ::testing::ValuesIn(RunnableVariants(kOp)),
                         [](const ::testing::TestParamInfo<Variant>& i) { return std::string(i.param.name); });

// The export runs exactly the variant the dispatch rule names, returning 1.
TEST(BlendingExport, RunsTheDispatchedVariant) {
  const struct {
    int32_t w, h, p, field, packed;
  } rows[] = {{720, 576, 720, 1, 0}, {360, 20, 368, 0, 1}, {720, 10, 724, 1, 257}, {352, 12, 352, 0, 256},
              {360, 8, 360, 1, 0},   {9, 6, 16, 1, 0},     {64, 1, 64, 0, 255}};
  for (const auto& r : rows) {
    const Layout layout = strovex::LayoutOf(r.packed);
    const Path path = strovex::ChoosePath(strovex::ProcessorFeatures, r.w, r.p);
    const Geometry g{layout, r.w, r.h, r.p};
    const auto src = MakePicture(g, Pattern::Random, 98);
    ExpectMatchesModel(
        g, src, nullptr,
        [&](const uint8_t* s, const uint8_t*, uint8_t* d) {
          EXPECT_EQ(Blending_Deinterlace(s, d, r.w, r.h, r.p, r.field, r.packed), 1);
        },
        [&](const uint8_t* s, const uint8_t*, uint8_t* d) { ModelBlending(path, g, s, d); },
        std::string("export, ") + g.Describe() + ", " + PathName(path));
  }
}

}  // namespace
}  // namespace strovex_test
