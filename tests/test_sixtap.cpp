// Six-tap field interpolation: every variant against its path model, in
// place and out of place; the lines each path rebuilds; the interpolated
// value, the threshold and the strict agreement test; the dispatcher and the
// arguments that describe no picture.
#include <gtest/gtest.h>
#include <string.h>

#include "frame/dispatch.h"
#include "strovex.h"
#include "support/check.h"
#include "support/degenerate.h"
#include "support/model_sixtap.h"
#include "support/variants.h"

namespace strovex_test {
namespace {

using Variant = TestVariant<strovex::SixTapKernels>;

const strovex::Operation<strovex::SixTapKernels>& kOp = strovex::kSixTap;

class SixTapVariant : public ::testing::TestWithParam<Variant> {};

// Out of place: the variant writes a canary-filled dst. In place: dst holds
// the picture and is both src and dst; the model then starts from that copy.
PictureCall CallVariant(const Variant& v, const Geometry& g, int32_t field, bool in_place) {
  return [=](const uint8_t* s, const uint8_t*, uint8_t* d) {
    if (in_place) {
      memcpy(d, s, g.Bytes());
      v.Run(Args(v.layout, d, d, g.width, g.height, g.pitch, field));
    } else {
      v.Run(Args(v.layout, s, d, g.width, g.height, g.pitch, field));
    }
  };
}
PictureCall CallModel(Path path, const Geometry& g, int32_t field, bool in_place) {
  return [=](const uint8_t* s, const uint8_t*, uint8_t* d) {
    if (in_place) memcpy(d, s, g.Bytes());
    ModelSixTap(path, g, field, s, d);
  };
}

std::string Context(const Variant& v, int32_t field, Pattern p, uint64_t seed, bool in_place) {
  return std::string(v.name) + " field " + std::to_string(field) + " " + PatternName(p) + " seed " +
         std::to_string(seed) + (in_place ? " in place" : " separate buffers");
}

TEST_P(SixTapVariant, MatchesPathModel) {
  const Variant& v = GetParam();
  CheckOptions opt;
  opt.check_mmx_state = v.path == Path::Mmx;
  uint64_t seed = 1;
  for (int round = 0; round < Rounds(); ++round)
    for (const Geometry& g : StandardGeometries(v.layout, v.path))
      for (int32_t field : kFieldValues)
        for (Pattern p : {Pattern::Random, Pattern::SmoothNoise, Pattern::Comb, Pattern::Ramp})
          for (bool in_place : {false, true}) {
            ++seed;
            const auto src = MakePicture(g, p, seed);
            if (!ExpectMatchesModel(g, src, nullptr, CallVariant(v, g, field, in_place),
                                    CallModel(v.path, g, field, in_place), Context(v, field, p, seed, in_place), opt))
              return;
          }
}

// The dispatcher never calls a vector variant with a width or pitch off its
// group size; called so directly, it gives the portable picture.
class SixTapVectorVariant : public ::testing::TestWithParam<Variant> {};
// (No vector rows where the target is not x86.)
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SixTapVectorVariant);

TEST_P(SixTapVectorVariant, SizesOffTheGroupGiveThePortablePicture) {
  const Variant& v = GetParam();
  const int32_t group = v.group;
  uint64_t seed = 500;
  for (const Geometry& g : StandardGeometries(v.layout, Path::Portable)) {
    if (g.width % group == 0 && g.pitch % group == 0) continue;
    for (bool in_place : {false, true}) {
      const auto src = MakePicture(g, Pattern::SmoothNoise, ++seed);
      if (!ExpectMatchesModel(g, src, nullptr, CallVariant(v, g, 1, in_place),
                              CallModel(Path::Portable, g, 1, in_place),
                              Context(v, 1, Pattern::SmoothNoise, seed, in_place)))
        return;
    }
  }
}

// Smooth pictures with a little noise are where the agreement test matters:
// both its outcomes must be common there, or the model tests above would not
// exercise the keep branch.
TEST(SixTapTestPictures, SmoothNoiseTakesBothBranches) {
  for (Layout layout : {Layout::Planar420, Layout::Packed422}) {
    const Geometry g{layout, 352, 288, 352};
    const auto src = MakePicture(g, Pattern::SmoothNoise, 42);
    const ptrdiff_t s = g.Stride(), step = layout == Layout::Planar420 ? 1 : 2;
    long keep = 0, replace = 0;
    for (int r : ModelBandLines(Path::Portable, layout, g.height, 1))
      for (ptrdiff_t x = 0; x < g.LineBytes(); x += step) {
        const uint8_t* p = src.data() + r * s + x;
        const int c = ModelSixTapValue(p[-s], p[-3 * s], p[-5 * s], p[s], p[3 * s], p[5 * s]);
        (ModelKeepsWoven(c, *p) ? keep : replace) += 1;
      }
    EXPECT_GT(keep, (keep + replace) / 100) << LayoutName(layout);
    EXPECT_GT(replace, (keep + replace) / 100) << LayoutName(layout);
  }
}

// Repeats `unit` `count` times between `head` and `tail`.
std::string Lines(const char* head, const char* unit, int count, const char* tail) {
  std::string s = head;
  for (int i = 0; i < count; ++i) s += unit;
  return s + tail;
}

// What became of each line: k kept line unchanged, w missing line unchanged
// (its woven content), a / b missing line copied from the line above /
// below, f missing line filtered. The source has kept lines of luma 0 and
// missing lines of 255 (every byte), so a filtered line has luma 0 (c = 0,
// T = 20) and, in Packed422, the rounded-down average chroma of its kept
// neighbours; kept lines' chroma differs from line to line.
struct LinePlanRow {
  Layout layout;
  int32_t height;
  int32_t field;
  std::string portable;
  std::string vector;  // empty: as portable
};

std::vector<LinePlanRow> LinePlanRows() {
  const Layout P = Layout::Planar420, Y = Layout::Packed422;
  return {
      {P, 480, 1, Lines("kwkwk", "fk", 235, "wkwkw"), ""},
      {P, 480, 0, Lines("wkwkwk", "fk", 235, "wkwk"), ""},
      {P, 480, 0x100, Lines("wkwkwk", "fk", 235, "wkwk"), ""},
      {P, 12, 1, "kwkwkfkwkwkw", ""},
      {P, 12, 0, "wkwkwkfkwkwk", ""},
      {P, 10, 1, "kwkwkwkwkw", ""},
      {P, 10, 0x101, "kwkwkwkwkw", ""},
      {P, 10, 0, "wkwkwkwkwk", ""},
      {P, 4, 0, "wkwk", ""},
      {P, 2, 1, "kw", ""},
      {Y, 480, 1, Lines("kakak", "fk", 235, "akaka"), ""},
      {Y, 480, 0, Lines("bkbkbk", "fk", 235, "bkbk"), ""},
      {Y, 480, 0x100, Lines("bkbkbk", "fk", 235, "bkbk"), ""},
      {Y, 13, 1, "kakakfkfkakak", "kakakfkakakak"},  // vector: line 7 = height - 6 is a margin line
      {Y, 13, 0, "bkbkbkfkbkbka", ""},
      {Y, 12, 1, "kakakfkakaka", ""},
      {Y, 12, 0, "bkbkbkfkbkbk", ""},
      {Y, 11, 1, "kakakfkakak", "kakakakakak"},
      {Y, 11, 0, "bkbkbkbkbka", ""},
      {Y, 10, 1, "kakakakaka", ""},
      {Y, 10, 0, "bkbkbkbkbk", ""},
      {Y, 7, 0, "bkbkbka", ""},
      {Y, 6, 0, "bkbkbk", ""},
      {Y, 5, 1, "kakak", ""},
      {Y, 5, 0, "bkbka", ""},
      {Y, 3, 0, "bka", ""},
      {Y, 2, 1, "ka", ""},
      {Y, 2, 0, "bk", ""},
      {Y, 1, 1, "k", ""},
      {Y, 1, 0, "w", ""},
  };
}

TEST_P(SixTapVariant, LinePlan) {
  const Variant& v = GetParam();
  for (const LinePlanRow& row : LinePlanRows()) {
    if (row.layout != v.layout) continue;
    const std::string& expect = v.path == Path::Portable || row.vector.empty() ? row.portable : row.vector;
    ASSERT_EQ(expect.size(), static_cast<size_t>(row.height));
    const Geometry g{v.layout, 16, row.height, 16};
    const ptrdiff_t s = g.Stride(), n = g.LineBytes();
    const bool even_kept = (row.field & 0xFF) != 0;
    std::vector<uint8_t> src(g.Bytes(), 255);
    for (int y = 0; y < row.height; ++y) {
      if ((y % 2 == 0) != even_kept) continue;
      for (ptrdiff_t i = 0; i < s; ++i)
        src[y * s + i] = v.layout == Layout::Packed422 && i % 2 ? static_cast<uint8_t>(100 + 10 * (y / 2 % 8)) : 0;
    }
    for (bool in_place : {false, true}) {
      std::vector<uint8_t> dst = in_place ? src : std::vector<uint8_t>(g.Bytes(), 0x5A);
      v.Run(Args(v.layout, in_place ? dst.data() : src.data(), dst.data(), g.width, g.height, g.pitch, row.field));
      std::string got;
      for (int y = 0; y < row.height; ++y) {
        const uint8_t* out = dst.data() + y * s;
        auto equals_src = [&](int from) {
          return from >= 0 && from < row.height && memcmp(out, src.data() + from * s, n) == 0;
        };
        bool filtered = true;
        for (ptrdiff_t i = 0; i < n; ++i) {
          const bool chroma = v.layout == Layout::Packed422 && i % 2;
          const int want =
              chroma && y > 0 && y + 1 < row.height ? (src[(y - 1) * s + i] + src[(y + 1) * s + i]) / 2 : 0;
          if (out[i] != want) filtered = false;
        }
        const bool kept = (y % 2 == 0) == even_kept;
        got += kept                ? (equals_src(y) ? 'k' : '?')
               : equals_src(y)     ? 'w'
               : filtered          ? 'f'
               : equals_src(y - 1) ? 'a'
               : equals_src(y + 1) ? 'b'
                                   : '?';
      }
      EXPECT_EQ(got, expect) << v.name << " height " << row.height << " field " << row.field
                             << (in_place ? " in place" : " separate buffers");
    }
  }
}

// Band line 5 of a 12-line picture (even lines kept) is rebuilt on every
// path; its woven luma is far from every interpolated value below, so the
// line shows c itself.
TEST_P(SixTapVariant, InterpolatedValue) {
  const Variant& v = GetParam();
  const struct {
    uint8_t a5, a3, a1, b1, b3, b5;  // lines 0, 2, 4, 6, 8, 10
    int c;
  } rows[] = {
      {10, 16, 22, 28, 34, 40, 25},     // a straight ramp is reproduced
      {0, 0, 1, 0, 0, 0, 0},            // S = 36: rounded down
      {0, 0, 1, 1, 0, 0, 1},            // S = 72
      {0, 0, 0, 0, 1, 0, 0},            // S = -5: negative, clamped to 0
      {0, 255, 0, 0, 255, 0, 0},        // S = -2550
      {255, 0, 255, 255, 0, 255, 255},  // S = 18870: clamped to 255
      {19, 0, 114, 113, 0, 0, 127},     // S = 8191 = 64 * 128 - 1
      {19, 0, 200, 155, 0, 0, 199},     // S = 12799 = 64 * 200 - 1
      {0, 1, 0, 0, 0, 0, 0},            // S = -5 from above
  };
  const Geometry g{v.layout, 16, 12, 16};
  const ptrdiff_t s = g.Stride(), step = v.layout == Layout::Planar420 ? 1 : 2;
  for (const auto& r : rows) {
    std::vector<uint8_t> src(g.Bytes(), 77), dst(g.Bytes(), 0);
    const uint8_t taps[6] = {r.a5, r.a3, r.a1, r.b1, r.b3, r.b5};
    for (ptrdiff_t k = 0; k < 6; ++k)
      for (ptrdiff_t x = 0; x < s; x += step) src[2 * k * s + x] = taps[k];
    for (ptrdiff_t x = 0; x < s; x += step) src[5 * s + x] = r.c < 128 ? 255 : 0;
    v.Run(Args(v.layout, src.data(), dst.data(), g.width, g.height, g.pitch, 1));
    for (ptrdiff_t x = 0; x < g.LineBytes(); x += step)
      ASSERT_EQ(dst[5 * s + x], r.c) << v.name << " taps " << int(r.a5) << "," << int(r.a3) << "," << int(r.a1) << " | "
                                     << int(r.b1) << "," << int(r.b3) << "," << int(r.b5) << " byte " << x;
  }
}

// Kept lines of luma c make the interpolated value c; the woven luma of
// band line 5 then lies d away from it. The value stays exactly when
// |d| < T. In Packed422 the chroma follows: its own value (200) when the
// luma stays, else the rounded-down average of lines 4 (60) and 6 (91).
TEST_P(SixTapVariant, AgreementThreshold) {
  const Variant& v = GetParam();
  const struct {
    int c, t;
  } rows[] = {{0, 20},   {40, 16},  {64, 15},  {115, 11}, {116, 10}, {127, 10},
              {128, 10}, {139, 10}, {140, 11}, {192, 15}, {200, 15}, {255, 20}};
  const Geometry g{v.layout, 16, 12, 16};
  const ptrdiff_t s = g.Stride();
  const bool packed = v.layout == Layout::Packed422;
  for (const auto& r : rows) {
    const int offsets[] = {-r.t - 1, -r.t, -r.t + 1, 0, r.t - 1, r.t, r.t + 1, 1, -1};
    std::vector<uint8_t> src(g.Bytes(), 0), dst(g.Bytes(), 0);
    for (int y = 0; y < 12; ++y)
      for (ptrdiff_t i = 0; i < s; ++i) {
        if (packed && i % 2) {
          src[y * s + i] = static_cast<uint8_t>(y == 4 ? 60 : y == 6 ? 91 : y == 5 ? 200 : 13 * y);
          continue;
        }
        const int sample = packed ? static_cast<int>(i / 2) : static_cast<int>(i);
        const int woven = r.c + offsets[sample % 9];
        src[y * s + i] = static_cast<uint8_t>(y % 2 == 0 ? r.c : woven < 0 || woven > 255 ? r.c : woven);
      }
    v.Run(Args(v.layout, src.data(), dst.data(), g.width, g.height, g.pitch, 1));
    for (ptrdiff_t i = 0; i < g.LineBytes(); i += packed ? 2 : 1) {
      const int woven = src[5 * s + i], d = woven - r.c;
      const bool keep = (d < 0 ? -d : d) < r.t;
      EXPECT_EQ(dst[5 * s + i], keep ? woven : r.c) << v.name << " c " << r.c << " woven " << woven;
      if (packed) {
        EXPECT_EQ(dst[5 * s + i + 1], keep ? 200 : 75) << v.name << " chroma, c " << r.c << " woven " << woven;
      }
    }
  }
}

// Every pair of interpolated value c and woven value o, 65536 in all, on
// every path against its model: column x of the kept lines holds c = x % 256
// (so S = 64 c exactly) and missing line y holds o = 16 * (y / 2) + x / 256,
// whose sixteen band lines then take every o for every c. A wrong threshold,
// distance or selection for any single pair shows.
TEST_P(SixTapVariant, EveryInterpolatedAndWovenPair) {
  const Variant& v = GetParam();
  CheckOptions opt;
  opt.check_mmx_state = v.path == Path::Mmx;
  for (int32_t field : {1, 0}) {
    const Geometry g{v.layout, 4096, 42, 4096 + 32};
    std::vector<uint8_t> src = MakePicture(g, Pattern::Random, 77 + field);
    const ptrdiff_t s = g.Stride(), step = v.layout == Layout::Planar420 ? 1 : 2;
    for (int y = 0; y < g.height; ++y)
      for (ptrdiff_t i = 0; i < g.LineBytes(); i += step) {
        const int x = static_cast<int>(i / step);
        const bool kept = (y % 2 == 0) == (field != 0);
        src[y * s + i] = static_cast<uint8_t>(kept ? x % 256 : 16 * (y / 2) + x / 256);
      }
    if (!ExpectMatchesModel(g, src, nullptr, CallVariant(v, g, field, false), CallModel(v.path, g, field, false),
                            std::string(v.name) + " field " + std::to_string(field), opt))
      return;
  }
}

// Where all lines agree (a flat picture) or the missing lines lie on a
// straight vertical ramp through the kept ones, the filter reproduces the
// woven value and the picture comes out unchanged, margins aside in
// Packed422 (their missing lines are doubled).
TEST_P(SixTapVariant, FlatAndRampPicturesUnchanged) {
  const Variant& v = GetParam();
  const int32_t w = v.path == Path::Portable ? 40 : 48;
  for (const Geometry& g : {Geometry{v.layout, w, 64, w}, Geometry{v.layout, 720, 24, 736}})
    for (int32_t field : kFieldValues)
      for (bool ramp : {false, true}) {
        std::vector<uint8_t> src = MakePicture(g, ramp ? Pattern::Random : Pattern::Flat, 9);
        const ptrdiff_t s = g.Stride(), step = v.layout == Layout::Planar420 ? 1 : 2;
        if (ramp)  // luma 20 + 3 * line + a little per column; chroma random
          for (int y = 0; y < g.height; ++y)
            for (ptrdiff_t x = 0; x < s; x += step) src[y * s + x] = static_cast<uint8_t>(20 + 3 * y + x % 7);
        std::vector<uint8_t> dst(g.Bytes(), 0);
        v.Run(Args(v.layout, src.data(), dst.data(), g.width, g.height, g.pitch, field));
        const bool even_kept = (field & 0xFF) != 0;
        for (int y = 0; y < g.height; ++y) {
          const bool doubled =
              v.layout == Layout::Packed422 && (y % 2 == 0) != even_kept &&
              (y < (v.path == Path::Portable ? 5 : 6) || y >= g.height - (v.path == Path::Portable ? 5 : 6));
          if (doubled && ramp) continue;
          EXPECT_EQ(memcmp(dst.data() + y * s, src.data() + y * s, g.LineBytes()), 0)
              << v.name << " " << g.Describe() << (ramp ? " ramp" : " flat") << " field " << field << " line " << y;
        }
        if (v.layout == Layout::Planar420) {
          const size_t luma = static_cast<size_t>(g.height) * g.pitch;
          EXPECT_EQ(memcmp(dst.data() + luma, src.data() + luma, luma / 2), 0) << v.name << " chroma block";
        }
      }
}

TEST_P(SixTapVariant, ArgumentsThatDescribeNoPictureWriteNothing) {
  const Variant& v = GetParam();
  ExpectDegenerateSizesWriteNothing(v.layout, v.name,
                                    [&](const uint8_t* s, const uint8_t*, uint8_t* d, int32_t w, int32_t h, int32_t p) {
                                      for (int32_t field : {0, 1})
                                        EXPECT_EQ(v.Run(Args(v.layout, s, d, w, h, p, field)), 1);
                                    });
}

TEST_P(SixTapVariant, ReturnsOneAndClearsTheMmxState) {
  const Variant& v = GetParam();
  const Geometry g{v.layout, 64, 24, 64};
  const auto src = MakePicture(g, Pattern::Random, 3);
  std::vector<uint8_t> dst(g.Bytes());
  ASSERT_TRUE(X87TagWordEmpty()) << "MMX state already in use before the call";
  EXPECT_EQ(v.Run(Args(v.layout, src.data(), dst.data(), g.width, g.height, g.pitch, 1)), 1);
  EXPECT_TRUE(X87TagWordEmpty()) << v.name;
}

// The vector paths give the portable picture, byte for byte within the
// picture bytes, except for line height - 6 of an odd-height Packed422
// picture with the even lines kept, which they double from the line above
// instead of rebuilding it.
TEST_P(SixTapVectorVariant, PictureBytesAgreeWithThePortablePath) {
  const Variant& v = GetParam();
  const Variant portable = PortableVariant(kOp, v.layout);
  uint64_t seed = 900;
  for (const Geometry& g : StandardGeometries(v.layout, v.path))
    for (int32_t field : kFieldValues)
      for (Pattern p : {Pattern::SmoothNoise, Pattern::Random}) {
        const auto src = MakePicture(g, p, ++seed);
        std::vector<uint8_t> expect(g.Bytes(), 0), got(g.Bytes(), 0);
        portable.Run(Args(v.layout, src.data(), expect.data(), g.width, g.height, g.pitch, field));
        v.Run(Args(v.layout, src.data(), got.data(), g.width, g.height, g.pitch, field));
        const ptrdiff_t s = g.Stride();
        const int differing = g.height % 2 && (field & 0xFF) && g.height >= 11 ? g.height - 6 : -1;
        for (int y = 0; y < g.height; ++y) {
          const uint8_t* line = got.data() + y * s;
          if (y == differing) {
            EXPECT_EQ(memcmp(line, src.data() + (y - 1) * s, g.LineBytes()), 0) << v.name << " " << g.Describe();
            continue;
          }
          ASSERT_EQ(memcmp(line, expect.data() + y * s, g.LineBytes()), 0)
              << v.name << " " << g.Describe() << " field " << field << " line " << y << " seed " << seed;
        }
        if (v.layout == Layout::Planar420) {
          const size_t luma = static_cast<size_t>(g.height) * g.pitch;
          ASSERT_EQ(memcmp(got.data() + luma, expect.data() + luma, luma / 2), 0) << v.name << " chroma block";
        }
      }
}

INSTANTIATE_TEST_SUITE_P(AllVariants, SixTapVariant, ::testing::ValuesIn(RunnableVariants(kOp)),
                         [](const ::testing::TestParamInfo<Variant>& i) { return std::string(i.param.name); });
INSTANTIATE_TEST_SUITE_P(VectorVariants, SixTapVectorVariant,
                         ::testing::ValuesIn(VariantsWhere(kOp,
                                                           [](const Variant& v) { return v.path != Path::Portable; })),
                         [](const ::testing::TestParamInfo<Variant>& i) { return std::string(i.param.name); });

// The export runs exactly the variant the dispatch rule names.
TEST(SixTapExport, RunsTheDispatchedVariant) {
  const struct {
    int32_t w, h, p, field, packed;
  } rows[] = {{720, 576, 720, 1, 0},  {360, 20, 368, 0, 1}, {720, 13, 724, 1, 257}, {352, 12, 352, 0x101, 256},
              {64, 15, 64, 256, 255}, {9, 14, 16, 1, 0},    {720, 480, 720, 0, 1},  {96, 13, 96, 1, 1}};
  for (const auto& r : rows) {
    const Layout layout = strovex::LayoutOf(r.packed);
    const Path path = strovex::ChoosePath(strovex::ProcessorFeatures, r.w, r.p);
    const Geometry g{layout, r.w, r.h, r.p};
    const auto src = MakePicture(g, Pattern::SmoothNoise, 99);
    ExpectMatchesModel(
        g, src, nullptr,
        [&](const uint8_t* s, const uint8_t*, uint8_t* d) {
          EXPECT_EQ(Simple_Deinterlace(s, d, r.w, r.h, r.p, r.field, r.packed), 1);
        },
        [&](const uint8_t* s, const uint8_t*, uint8_t* d) { ModelSixTap(path, g, r.field, s, d); },
        std::string("export, ") + PathName(path) + " " + g.Describe());
  }
}

}  // namespace
}  // namespace strovex_test
