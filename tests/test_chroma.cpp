// Chroma correction: every variant against its path model, in place and on
// a prefilled dst, the averages and mixes, the lines each path rewrites, the
// dispatcher and the arguments that describe no picture.
#include <gtest/gtest.h>
#include <string.h>

#include "chroma/chroma.h"
#include "frame/dispatch.h"
#include "strovex.h"
#include "support/check.h"
#include "support/degenerate.h"
#include "support/model_chroma.h"
#include "support/models.h"
#include "support/variants.h"

namespace strovex_test {
namespace {

using Variant = TestVariant<strovex::ChromaKernels>;

const strovex::Operation<strovex::ChromaKernels>& kOp = strovex::kChroma;

class ChromaVariant : public ::testing::TestWithParam<Variant> {};

// Field values: those callers pass, plus low bytes other than 0 and 1.
const int32_t kFields[] = {0, 1, 256, 0x101, 2, 255, -1};

// The standard sizes plus chroma pitches that end in a part block (MMX 20
// and 180 bytes, SSE2 24 and 360 bytes) and heights around the minimums.
std::vector<Geometry> Geometries(const Variant& v) {
  std::vector<Geometry> out = StandardGeometries(v.layout, v.path);
  const Geometry extra[] = {{v.layout, 40, 8, 40},   {v.layout, 360, 12, 360}, {v.layout, 48, 10, 48},
                            {v.layout, 720, 8, 720}, {v.layout, 32, 7, 48},    {v.layout, 32, 9, 32},
                            {v.layout, 64, 18, 64},  {v.layout, 16, 19, 16}};
  for (const Geometry& g : extra)
    if (g.width % v.group == 0 && g.pitch % v.group == 0 && (v.layout == Layout::Packed422 || g.height % 2 == 0))
      out.push_back(g);
  return out;
}

PictureCall CallVariant(const Variant& v, const Geometry& g, int32_t field) {
  return [=](const uint8_t* s, const uint8_t*, uint8_t* d) {
    EXPECT_EQ(v.Run(Args(v.layout, s, d, g.width, g.height, g.pitch, field)), 1) << v.name;
  };
}
PictureCall CallModel(const Variant& v, const Geometry& g, int32_t field) {
  return [=](const uint8_t* s, const uint8_t*, uint8_t* d) { ModelChromaCorrection(v.path, g, field, s, d); };
}

std::string Context(const Variant& v, int32_t field, Pattern p, uint64_t seed) {
  return std::string(v.name) + " field " + std::to_string(field) + " " + PatternName(p) + " seed " +
         std::to_string(seed);
}

// dst holds a canary, not the picture: exactly the bytes the path writes
// change, everything else keeps the canary.
TEST_P(ChromaVariant, MatchesPathModelOnCanaryDst) {
  const Variant& v = GetParam();
  CheckOptions opt;
  opt.check_mmx_state = v.path == Path::Mmx;
  uint64_t seed = 2000;
  for (int round = 0; round < Rounds(); ++round)
    for (const Geometry& g : Geometries(v))
      for (Pattern p : {Pattern::Random, Pattern::Comb, Pattern::SmoothNoise, Pattern::Flat}) {
        ++seed;
        const int32_t field = kFields[seed % 7];
        const auto src = MakePicture(g, p, seed);
        if (!ExpectMatchesModel(g, src, nullptr, CallVariant(v, g, field), CallModel(v, g, field),
                                Context(v, field, p, seed), opt))
          return;
      }
}

// The normal use: src == dst. It must give exactly the picture of a separate
// dst prefilled with a copy of src, which must match the model.
TEST_P(ChromaVariant, InPlaceEqualsPrefilledDst) {
  const Variant& v = GetParam();
  CheckOptions opt;
  opt.check_mmx_state = v.path == Path::Mmx;
  uint64_t seed = 3000;
  for (const Geometry& g : Geometries(v))
    for (int32_t field : kFields) {
      ++seed;
      const Pattern p = seed % 2 ? Pattern::Random : Pattern::MovingBlocks;
      const auto src = MakePicture(g, p, seed);
      const size_t n = g.Bytes();
      std::vector<uint8_t> prefilled(src);
      v.Run(Args(v.layout, src.data(), prefilled.data(), g.width, g.height, g.pitch, field));
      const PictureCall in_place = [&](const uint8_t* s, const uint8_t*, uint8_t* d) {
        memcpy(d, s, n);
        EXPECT_EQ(v.Run(Args(v.layout, d, d, g.width, g.height, g.pitch, field)), 1);
      };
      const PictureCall model = [&](const uint8_t* s, const uint8_t*, uint8_t* d) {
        memcpy(d, s, n);
        ModelChromaCorrection(v.path, g, field, s, d);
      };
      const std::string ctx = Context(v, field, p, seed);
      if (!ExpectMatchesModel(g, src, nullptr, in_place, model, ctx + " in place", opt)) return;
      std::vector<uint8_t> expect(src);
      ModelChromaCorrection(v.path, g, field, src.data(), expect.data());
      ASSERT_EQ(CompareBytes(expect.data(), prefilled.data(), n, g), "") << ctx << " prefilled";
    }
}

// dst holds a different picture: every luma byte (and, in Packed422, every
// even byte of a line, slack included) keeps its value.
TEST_P(ChromaVariant, LumaIsNeverChanged) {
  const Variant& v = GetParam();
  for (const Geometry& g :
       {Geometry{v.layout, 64, 32, 64}, Geometry{v.layout, 48, 21, 64}, Geometry{v.layout, 720, 16, 720}}) {
    if (g.width % v.group || g.pitch % v.group || (v.layout == Layout::Planar420 && g.height % 2)) continue;
    for (int32_t field : {0, 1}) {
      const auto src = MakePicture(g, Pattern::Random, 11 + field);
      const auto before = MakePicture(g, Pattern::Random, 12 + field);
      std::vector<uint8_t> dst(before);
      v.Run(Args(v.layout, src.data(), dst.data(), g.width, g.height, g.pitch, field));
      size_t luma_bytes = 0, changed = 0;
      const size_t n = g.Bytes(), luma_end = static_cast<size_t>(g.height) * g.pitch;
      for (size_t i = 0; i < n; ++i) {
        const bool luma = v.layout == Layout::Planar420 ? i < luma_end : i % 2 == 0;
        if (!luma) {
          changed += dst[i] != before[i];
          continue;
        }
        ++luma_bytes;
        ASSERT_EQ(dst[i], before[i]) << v.name << " field " << field << " " << DescribeOffset(g, i);
      }
      EXPECT_GT(luma_bytes, 0u);
      EXPECT_GT(changed, 0u) << v.name << ": no chroma was rebuilt, so the check above proved nothing";
    }
  }
}

// Planar420 averages: a, b -> portable, MMX, SSE2; a flat chroma value v
// stays v except on the MMX path for odd v.
TEST(ChromaPlanar420, AveragesPerPath) {
  const struct {
    uint8_t a, b, r[3];
  } rows[] = {{1, 1, {1, 0, 1}},           {1, 2, {1, 1, 2}}, {3, 3, {3, 2, 3}},          {254, 255, {254, 254, 255}},
              {255, 255, {255, 254, 255}}, {0, 0, {0, 0, 0}}, {100, 100, {100, 100, 100}}};
  const auto planar = VariantsWhere(kOp, [](const Variant& v) { return v.layout == Layout::Planar420; });
  const Geometry g{Layout::Planar420, 32, 8, 32};
  const size_t luma = size_t{8} * 32, cp = 16;
  for (const auto& row : rows)
    for (const Variant& v : planar) {
      std::vector<uint8_t> src(g.Bytes(), 0);
      for (size_t plane : {luma, luma + luma / 4})
        for (size_t r = 0; r < 4; ++r) memset(src.data() + plane + r * cp, r % 2 ? 77 : (r == 0 ? row.a : row.b), cp);
      std::vector<uint8_t> dst(src);
      v.Run(Args(v.layout, src.data(), dst.data(), g.width, g.height, g.pitch, 1));
      for (size_t plane : {luma, luma + luma / 4})
        EXPECT_EQ(dst[plane + cp + 3], row.r[static_cast<int>(v.path)])
            << v.name << " " << int(row.a) << "," << int(row.b);
    }
}

// Packed422 mixes for the lines t = 1, 2, 3 below reference line A.
TEST(ChromaPacked422, MixesPerPath) {
  const struct {
    uint8_t a, b, portable[3], vector[3];
  } rows[] = {{0, 255, {63, 127, 191}, {63, 126, 189}},
              {255, 0, {191, 127, 63}, {190, 127, 64}},
              {255, 255, {255, 255, 255}, {253, 253, 253}},
              {100, 100, {100, 100, 100}, {100, 100, 100}},
              {3, 3, {3, 3, 3}, {1, 1, 1}},
              {0, 0, {0, 0, 0}, {0, 0, 0}}};
  const auto packed = VariantsWhere(kOp, [](const Variant& v) { return v.layout == Layout::Packed422; });
  const Geometry g{Layout::Packed422, 32, 9, 32};
  const size_t S = 64;
  for (const auto& row : rows)
    for (const Variant& v : packed) {
      std::vector<uint8_t> src(g.Bytes(), 0x80);
      for (size_t x = 1; x < S; x += 2) {
        src[x] = row.a;
        src[4 * S + x] = row.b;
      }
      std::vector<uint8_t> dst(src);
      v.Run(Args(v.layout, src.data(), dst.data(), g.width, g.height, g.pitch, 1));
      const uint8_t* expect = v.path == Path::Portable ? row.portable : row.vector;
      for (int t = 1; t <= 3; ++t) {
        EXPECT_EQ(dst[t * S + 7], expect[t - 1]) << v.name << " " << int(row.a) << "," << int(row.b) << " t " << t;
        EXPECT_EQ(dst[t * S + 6], 0x80) << v.name << " luma";
      }
    }
  // Every pair of reference bytes: the vector mixes are exactly
  // a1 + a2 + b2, a1 + 2*b2 and a1 - a2 + 3*b2, and differ from the portable
  // ones by -2 .. +1.
  const Geometry wide{Layout::Packed422, 256, 8, 256};
  const size_t WS = 512;
  for (const Variant& v : packed) {
    if (v.path == Path::Portable) continue;
    int low = 0, high = 0;
    for (int a = 0; a < 256; ++a) {
      std::vector<uint8_t> src(wide.Bytes(), 0);
      for (int b = 0; b < 256; ++b) {
        src[2 * b + 1] = static_cast<uint8_t>(a);
        src[4 * WS + 2 * static_cast<size_t>(b) + 1] = static_cast<uint8_t>(b);
      }
      std::vector<uint8_t> dst(src);
      v.Run(Args(v.layout, src.data(), dst.data(), wide.width, wide.height, wide.pitch, 1));
      for (int b = 0; b < 256; ++b) {
        const int a1 = a / 2, a2 = a / 4, b2 = b / 4;
        const int expect[3] = {a1 + a2 + b2, a1 + 2 * b2, a1 - a2 + 3 * b2};
        for (int t = 1; t <= 3; ++t) {
          const int got = dst[t * WS + 2 * static_cast<size_t>(b) + 1];
          ASSERT_EQ(got, expect[t - 1]) << v.name << " " << a << "," << b << " t " << t;
          const int diff = got - ((4 - t) * a + t * b) / 4;
          low = std::min(low, diff);
          high = std::max(high, diff);
        }
      }
    }
    EXPECT_EQ(low, -2) << v.name;
    EXPECT_EQ(high, 1) << v.name;
  }
}

// Runs `v` on a picture whose chroma lines are flat: reference lines get
// one value, all others another, so that a rebuilt line always changes. dst
// starts as a canary; each chroma line is reported as 'u' (untouched), 'c'
// (a copy of src) or 'r' (rebuilt). Planar420 checks both planes agree.
std::string ChromaLineKinds(const Variant& v, int32_t height, int32_t field) {
  const int32_t w = 32;
  const Geometry g{v.layout, w, height, w};
  std::vector<uint8_t> src(g.Bytes(), 0x10), dst(g.Bytes(), 0x55);
  const bool keep_even = (field & 0xFF) != 0;
  std::string kinds;
  if (v.layout == Layout::Planar420) {
    const size_t luma = static_cast<size_t>(height) * w, cp = w / 2;
    const int lines = height / 2;
    for (size_t plane : {luma, luma + luma / 4})
      for (int r = 0; r < lines; ++r) memset(src.data() + plane + r * cp, (r % 2 == 0) == keep_even ? 20 : 200, cp);
    v.Run(Args(v.layout, src.data(), dst.data(), g.width, g.height, g.pitch, field));
    for (int i = 0; i < 2; ++i) {
      const size_t plane = i == 0 ? luma : luma + luma / 4;
      std::string plane_kinds;
      for (int r = 0; r < lines; ++r) {
        const uint8_t got = dst[plane + r * cp];
        plane_kinds += got == 0x55 ? 'u' : got == src[plane + r * cp] ? 'c' : 'r';
      }
      if (i == 0) kinds = plane_kinds;
      EXPECT_EQ(plane_kinds, kinds) << v.name << ": the planes differ";
    }
  } else {
    const size_t S = 2 * static_cast<size_t>(w);
    for (int y = 0; y < height; ++y) {
      const bool reference = keep_even ? y % 4 == 0 : y % 4 == 3;
      for (size_t x = 1; x < S; x += 2) src[y * S + x] = reference ? 100 : 7;
    }
    v.Run(Args(v.layout, src.data(), dst.data(), g.width, g.height, g.pitch, field));
    for (int y = 0; y < height; ++y) {
      const uint8_t got = dst[y * S + 1];
      kinds += got == 0x55 ? 'u' : got == src[y * S + 1] ? 'c' : 'r';
    }
  }
  return kinds;
}

// Kinds of lines 0..count-1: `rebuilt` lines from `first` to `last` with
// `step`, skipping those = `skip` mod 4 (-1: none); the first and last line
// are copies when `edge_copies`; everything else untouched.
std::string Lines(int count, int first, int last, int step, int skip, bool edge_copies) {
  std::string s(count, 'u');
  for (int i = first; i <= last; i += step)
    if (i % 4 != skip) s[i] = 'r';
  if (edge_copies) s[0] = s[count - 1] = 'c';
  return s;
}

// The lines each path rewrites at height 480, both layouts and both field
// values (256 reads as zero, 0x101 as nonzero).
TEST_P(ChromaVariant, LinesRewrittenAtHeight480) {
  const Variant& v = GetParam();
  const bool vector = v.path != Path::Portable;
  for (int32_t field : {0, 1, 256, 0x101}) {
    const bool nonzero = (field & 0xFF) != 0;
    std::string expect;
    if (v.layout == Layout::Planar420)
      expect = nonzero ? Lines(240, 1, 237, 2, -1, vector) : Lines(240, 2, 238, 2, -1, vector);
    else if (nonzero)
      expect = Lines(480, 1, 475, 1, 0, false);
    else
      expect = Lines(480, 4, vector ? 478 : 475, 1, 3, false);
    EXPECT_EQ(ChromaLineKinds(v, 480, field), expect) << v.name << " field " << field;
  }
}

// Heights around each path's minimum, spelled out line by line.
TEST(ChromaLines, SmallHeightsPerPath) {
  const struct {
    Layout layout;
    bool vector;
    int32_t height, field;
    const char* kinds;
  } rows[] = {
      // Planar420 (chroma lines per plane): portable needs 6 with field 1,
      // 8 with field 0; the vector paths need 8 but always copy the edges.
      {Layout::Planar420, false, 2, 1, "u"},
      {Layout::Planar420, false, 4, 1, "uu"},
      {Layout::Planar420, false, 6, 1, "uru"},
      {Layout::Planar420, false, 6, 0, "uuu"},
      {Layout::Planar420, false, 8, 0, "uuru"},
      {Layout::Planar420, false, 8, 1, "uruu"},
      {Layout::Planar420, false, 10, 1, "ururu"},
      {Layout::Planar420, true, 2, 1, "c"},
      {Layout::Planar420, true, 4, 0, "cc"},
      {Layout::Planar420, true, 6, 1, "cuc"},
      {Layout::Planar420, true, 8, 1, "cruc"},
      {Layout::Planar420, true, 8, 0, "curc"},
      {Layout::Planar420, true, 10, 1, "cruuc"},
      {Layout::Planar420, true, 12, 0, "cururc"},
      // Packed422: portable needs 6 with field nonzero, 9 with it zero; the
      // vector paths need 8.
      {Layout::Packed422, false, 5, 1, "uuuuu"},
      {Layout::Packed422, false, 6, 1, "uruuuu"},
      {Layout::Packed422, false, 8, 1, "urrruuuu"},
      {Layout::Packed422, false, 8, 0, "uuuuuuuu"},
      {Layout::Packed422, false, 9, 0, "uuuuruuuu"},
      {Layout::Packed422, false, 11, 0, "uuuurrruuuu"},
      {Layout::Packed422, true, 7, 1, "uuuuuuu"},
      {Layout::Packed422, true, 8, 1, "urrruuuu"},
      {Layout::Packed422, true, 8, 0, "uuuurrru"},
      {Layout::Packed422, true, 11, 0, "uuuurrruuuu"},
      {Layout::Packed422, true, 12, 0, "uuuurrrurrru"},
      {Layout::Packed422, false, 12, 0, "uuuurrruuuuu"},
  };
  for (const auto& row : rows)
    for (const Variant& v : RunnableVariants(kOp)) {
      if (v.layout != row.layout || (v.path != Path::Portable) != row.vector) continue;
      EXPECT_EQ(ChromaLineKinds(v, row.height, row.field), row.kinds)
          << v.name << " height " << row.height << " field " << row.field;
    }
}

TEST_P(ChromaVariant, ArgumentsThatDescribeNoPictureWriteNothing) {
  const Variant& v = GetParam();
  ExpectDegenerateSizesWriteNothing(v.layout, v.name,
                                    [&](const uint8_t* s, const uint8_t*, uint8_t* d, int32_t w, int32_t h, int32_t p) {
                                      EXPECT_EQ(v.Run(Args(v.layout, s, d, w, h, p, 1)), 1);
                                    });
}

INSTANTIATE_TEST_SUITE_P(AllVariants, ChromaVariant, ::testing::ValuesIn(RunnableVariants(kOp)),
                         [](const ::testing::TestParamInfo<Variant>& i) { return std::string(i.param.name); });

// The export runs exactly the variant the dispatch rule names, returning 1.
TEST(ChromaExport, RunsTheDispatchedVariant) {
  const struct {
    int32_t w, h, p, field, packed;
  } rows[] = {{720, 576, 720, 1, 0}, {360, 20, 368, 0, 1}, {720, 12, 724, 1, 257}, {352, 16, 352, 0, 256},
              {360, 8, 360, 1, 0},   {9, 10, 16, 2, 0},    {64, 9, 64, 0, 255}};
  for (const auto& r : rows) {
    const Layout layout = strovex::LayoutOf(r.packed);
    const Path path = strovex::ChoosePath(strovex::ProcessorFeatures, r.w, r.p);
    const Geometry g{layout, r.w, r.h, r.p};
    const auto src = MakePicture(g, Pattern::Random, 97);
    ExpectMatchesModel(
        g, src, nullptr,
        [&](const uint8_t* s, const uint8_t*, uint8_t* d) {
          EXPECT_EQ(ChromaCorrection(s, d, r.w, r.h, r.p, r.field, r.packed), 1);
        },
        [&](const uint8_t* s, const uint8_t*, uint8_t* d) { ModelChromaCorrection(path, g, r.field, s, d); },
        std::string("export, ") + g.Describe() + ", " + PathName(path));
  }
}

}  // namespace
}  // namespace strovex_test
