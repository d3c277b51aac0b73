// The AVX2 implementations against the models of the SSE2 paths they
// implement: byte for byte over the whole canary-filled dst, in all three
// buffer placements, in place where the operation allows it. Widths and
// pitches of an odd number of 16-byte groups, chroma pitches that end in an
// 8-byte group, the smallest sizes and sizes off the 16-byte group (which
// give the portable picture) are among the geometries. On a processor
// without AVX2 the tests skip; the emulated stage runs them on a model with
// AVX2.
#include <gtest/gtest.h>
#include <string.h>

#include "chroma/chroma.h"
#include "fieldfilters/fieldfilters.h"
#include "frame/cpu.h"
#include "support/check.h"
#include "support/degenerate.h"
#include "support/model_blending.h"
#include "support/model_chroma.h"
#include "support/model_sixtap.h"

namespace strovex_test {
namespace {

typedef int32_t (*PictureFn)(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);

enum class Operation { Blending, SixTap, Chroma };

struct Avx2Case {
  Operation op;
  Layout layout;
  PictureFn fn;
  const char* name;
};
void PrintTo(const Avx2Case& c, std::ostream* os) { *os << c.name; }

const Avx2Case kCases[] = {
    {Operation::Blending, Layout::Planar420, strovex::BlendingPlanar420Avx2, "BlendingPlanar420Avx2"},
    {Operation::Blending, Layout::Packed422, strovex::BlendingPacked422Avx2, "BlendingPacked422Avx2"},
    {Operation::SixTap, Layout::Planar420, strovex::SimplePlanar420Avx2, "SimplePlanar420Avx2"},
    {Operation::SixTap, Layout::Packed422, strovex::SimplePacked422Avx2, "SimplePacked422Avx2"},
    {Operation::Chroma, Layout::Packed422, strovex::ChromaCorrectionPacked422Avx2, "ChromaCorrectionPacked422Avx2"},
};

void Model(Operation op, Path path, const Geometry& g, int32_t field, const uint8_t* src, uint8_t* dst) {
  switch (op) {
    case Operation::Blending:
      ModelBlending(path, g, src, dst);
      break;
    case Operation::SixTap:
      ModelSimpleDeinterlace(path, g, field, src, dst);
      break;
    case Operation::Chroma:
      ModelChromaCorrection(path, g, field, src, dst);
      break;
  }
}

// The model path of a call: SSE2, or portable for sizes off the 16-byte
// group.
Path ModelPath(const Geometry& g) { return g.width % 16 == 0 && g.pitch % 16 == 0 ? Path::Sse2 : Path::Portable; }

std::vector<Geometry> Geometries(Layout layout) {
  std::vector<Geometry> out = StandardGeometries(layout, Path::Sse2);
  // width, height, pitch: odd numbers of 16-byte groups in width and pitch
  // (Planar420 luma, and chroma pitches of 8, 24, 40, 56 and 360 bytes),
  // widths below the pitch by an odd number of groups, small and tall
  // pictures, and sizes off the group.
  const int32_t extra[][3] = {{16, 12, 16}, {16, 24, 16}, {48, 14, 48},  {80, 20, 80},   {112, 16, 112},
                              {32, 12, 48}, {48, 18, 96}, {16, 30, 48},  {720, 24, 720}, {208, 40, 208},
                              {16, 2, 16},  {16, 8, 16},  {32, 11, 32},  {48, 13, 48},   {720, 36, 736},
                              {24, 12, 24}, {40, 14, 48}, {720, 12, 724}};
  for (const auto& e : extra)
    if (layout == Layout::Packed422 || (e[1] % 2 == 0 && e[2] % 2 == 0))
      out.push_back(Geometry{layout, e[0], e[1], e[2]});
  return out;
}

class Avx2Implementation : public ::testing::TestWithParam<Avx2Case> {
 protected:
  void SetUp() override {
    if (!strovex::HasAvx2()) GTEST_SKIP() << "the processor runs no AVX2 code";
  }
};

TEST_P(Avx2Implementation, MatchesTheSse2Model) {
  const Avx2Case& c = GetParam();
  const bool may_be_in_place = c.op != Operation::Blending;
  uint64_t seed = 7000;
  for (int round = 0; round < Rounds(); ++round)
    for (const Geometry& g : Geometries(c.layout))
      for (int32_t field : kFieldValues)
        for (Pattern p : {Pattern::Random, Pattern::SmoothNoise, Pattern::Comb, Pattern::Ramp})
          for (bool in_place : {false, true}) {
            if (in_place && !may_be_in_place) continue;
            ++seed;
            const auto src = MakePicture(g, p, seed);
            const Path path = ModelPath(g);
            const PictureCall variant = [&](const uint8_t* s, const uint8_t*, uint8_t* d) {
              if (in_place) {
                memcpy(d, s, g.Bytes());
                EXPECT_EQ(c.fn(d, d, g.width, g.height, g.pitch, field), 1);
              } else {
                EXPECT_EQ(c.fn(s, d, g.width, g.height, g.pitch, field), 1);
              }
            };
            const PictureCall model = [&](const uint8_t* s, const uint8_t*, uint8_t* d) {
              if (in_place) memcpy(d, s, g.Bytes());
              Model(c.op, path, g, field, s, d);
            };
            const std::string ctx = std::string(c.name) + " field " + std::to_string(field) + " " + PatternName(p) +
                                    " seed " + std::to_string(seed) + (in_place ? " in place" : "");
            if (!ExpectMatchesModel(g, src, nullptr, variant, model, ctx)) return;
          }
}

// Calls that describe no picture touch nothing, as on the SSE2 path.
TEST_P(Avx2Implementation, ArgumentsThatDescribeNoPictureWriteNothing) {
  const Avx2Case& c = GetParam();
  ExpectDegenerateSizesWriteNothing(c.layout, c.name,
                                    [&](const uint8_t* s, const uint8_t*, uint8_t* d, int32_t w, int32_t h, int32_t p) {
                                      for (int32_t field : {0, 1}) EXPECT_EQ(c.fn(s, d, w, h, p, field), 1);
                                    });
}

// Every combination of above, centre and below through both blends of the
// Planar420 implementation: luma line 1 and chroma line 1 of each plane hold
// every centre value, lines 0 and 2 one value each.
TEST(Avx2Blending, EveryCombinationOfBothFormulas) {
  if (!strovex::HasAvx2()) GTEST_SKIP() << "the processor runs no AVX2 code";
  const Geometry g{Layout::Planar420, 512, 6, 512};
  const size_t luma = size_t{6} * 512, planes[2] = {luma, luma + luma / 4}, cp = 256;
  std::vector<uint8_t> src(g.Bytes(), 0), dst(g.Bytes());
  for (size_t x = 0; x < 512; ++x) src[512 + x] = static_cast<uint8_t>(x);
  for (size_t plane : planes)
    for (size_t x = 0; x < cp; ++x) src[plane + cp + x] = static_cast<uint8_t>(x);
  long mismatches = 0;
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) {
      memset(src.data(), a, 512);
      memset(src.data() + 1024, b, 512);
      for (size_t plane : planes) {
        memset(src.data() + plane, a, cp);
        memset(src.data() + plane + 2 * cp, b, cp);
      }
      strovex::BlendingPlanar420Avx2(src.data(), dst.data(), g.width, g.height, g.pitch, 1);
      for (int c = 0; c < 256; ++c) {
        mismatches += dst[512 + c] != ModelBlend(Path::Sse2, false, a, c, b);
        for (size_t plane : planes) mismatches += dst[plane + cp + c] != ModelBlend(Path::Sse2, true, a, c, b);
      }
    }
  EXPECT_EQ(mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(All, Avx2Implementation, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Avx2Case>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace strovex_test
