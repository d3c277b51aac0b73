// Motion-adaptive deinterlacing: every variant against its path model, the
// worked values of each path's arithmetic, the line structure, field
// values, scratch memory, and the arguments that describe no picture.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "frame/dispatch.h"
#include "motion/motion.h"
#include "strovex.h"
#include "support/check.h"
#include "support/degenerate.h"
#include "support/model_motion.h"
#include "support/models.h"
#include "support/variants.h"

namespace strovex_test {
namespace {

using Variant = TestVariant<strovex::MotionKernels>;

const strovex::Operation<strovex::MotionKernels>& kOp = strovex::kMotion;

class MotionVariant : public ::testing::TestWithParam<Variant> {};

// Adapts a variant to the source, previous, destination order of PictureCall; Args takes the
// previous picture last and ModelMotion takes it first, so the pointers are easy to swap here. The
// capture is by copy, so the callable does not depend on its arguments staying alive.
PictureCall CallVariant(const Variant& v, const Geometry& g, int32_t field) {
  return [=](const uint8_t* s, const uint8_t* p, uint8_t* d) {
    EXPECT_EQ(v.Run(Args(v.layout, s, d, g.width, g.height, g.pitch, field, p)), 1);
  };
}
// The matching callable for the path model. With weave set it asks for the picture expected when
// the scratch block could not be had.
PictureCall CallModel(const Variant& v, const Geometry& g, int32_t field, bool weave = false) {
  return [=](const uint8_t* s, const uint8_t* p, uint8_t* d) { ModelMotion(v.path, g, field, p, s, d, weave); };
}

// The standard geometries, plus heights around the filters' minimum at
// widths every vector path takes. Width 88 leaves the MMX line and filter
// walks, which go in stretches of four groups, one group behind the last
// stretch.
std::vector<Geometry> MotionGeometries(const Variant& v) {
  std::vector<Geometry> out = StandardGeometries(v.layout, v.path);
  // The motion map has h / 2 - 1 rows, so these heights run from no row (2) to four rows (10 and
  // 11). Erosion and dilation need three rows, which height 8 is the first to give.
  for (int32_t h = 2; h <= 11; ++h)
    for (const auto& wp : {std::pair<int32_t, int32_t>{64, 64}, {48, 80}, {128, 128}, {88, 88}}) {
      if (v.layout == Layout::Planar420 && h % 2) continue;
      out.push_back(Geometry{v.layout, wp.first, h, wp.second});
    }
  return out;
}

TEST_P(MotionVariant, MatchesPathModel) {
  const Variant& v = GetParam();
  CheckOptions opt;
  opt.check_mmx_state = v.path == Path::Mmx;
  uint64_t seed = 1000;
  // 256 has a zero low byte but is nonzero as a whole, so a variant that tests only the low byte
  // of the argument keeps the wrong lines here.
  const int32_t fields[] = {0, 1, 256, 0x101, -1};
  for (int round = 0; round < Rounds(); ++round)
    for (const Geometry& g : MotionGeometries(v))
      for (int32_t field : fields) {
        // Broadcast sizes with two field values only, to keep the run short.
        if (size_t(g.width) * g.height > 100000 && field != 0 && field != 1) continue;
        for (int kind = 0; kind < 3; ++kind) {
          ++seed;
          const Pattern p = kind == 0 ? Pattern::MovingBlocks : kind == 1 ? Pattern::Random : Pattern::Comb;
          const auto src = MakePicture(g, p, seed);
          // The random pair is unrelated in every byte, while the neighbour is derived from src;
          // the two drive the map in different ways.
          const auto prev = kind == 1 ? MakePicture(g, Pattern::Random, seed ^ 0xABC) : MakeNeighbour(src, g, seed);
          const std::string ctx = std::string(v.name) + " field " + std::to_string(field) + " " + PatternName(p) +
                                  (kind == 1 ? " random pair" : " neighbour") + " seed " + std::to_string(seed);
          // Stops the whole test at the first mismatch, since later seeds would mostly repeat the
          // same failure.
          if (!ExpectMatchesModel(g, src, &prev, CallVariant(v, g, field), CallModel(v, g, field), ctx, opt)) return;
        }
      }
}

// A 64 x 8 picture with prev equal to src except one byte of line 1 at
// pixel kX, which makes that pixel move (map row 0 keeps its raw flags).
// Line 1 is rebuilt from lines 0 and 2 (top_field 1).
constexpr int kX = 20;
struct Probe {
  Geometry g;
  std::vector<uint8_t> src, prev, dst;
  explicit Probe(const Variant& v) : g{v.layout, 64, 8, 64}, src(g.Bytes(), 0), dst(g.Bytes(), 0xEE) {
    for (ptrdiff_t i = 0; i < g.LineBytes(); ++i) src[g.Stride() + i] = 77;  // own bytes of line 1
    prev = src;
    // 177 against 77 is a difference of 100 on the pixel's first byte, far above the map's
    // threshold, where 15 is still and 16 moves. The chroma byte of a packed pixel stays equal in
    // both pictures.
    prev[g.Stride() + Offset(kX, false)] = 177;
  }
  ptrdiff_t Offset(int x, bool chroma) const { return g.layout == Layout::Packed422 ? 2 * x + chroma : x; }
  // Bytes of line `y` at pixels kX-2 .. kX+2.
  void Window(int y, std::array<uint8_t, 5> values, bool chroma = false) {
    // values[0] lands on pixel 18 and values[4] on pixel 22. Copying src to prev afterwards keeps
    // the new bytes from counting as motion, but it also wipes the one difference, which therefore
    // has to be set again.
    for (int k = -2; k <= 2; ++k) src[y * g.Stride() + Offset(kX + k, chroma)] = values[k + 2];
    prev = src;
    prev[g.Stride() + Offset(kX, false)] = 177;
  }
  uint8_t Run(const Variant& v, int x = kX, bool chroma = false) {
    v.Run(Args(v.layout, src.data(), dst.data(), g.width, g.height, g.pitch, 1, prev.data()));
    return dst[g.Stride() + Offset(x, chroma)];
  }
};

TEST_P(MotionVariant, EdgeDirectedMedianWorkedValues) {
  const Variant& v = GetParam();
  // The path's enumerator is used as an index, so the expect columns have to stay in the order of
  // Path: portable, MMX, SSE2.
  const int p = static_cast<int>(v.path);
  const struct {
    const char* what;
    std::array<uint8_t, 5> above, below;
    uint8_t expect[3];  // portable, MMX, SSE2
  } rows[] = {
      // Ties: the portable scan takes k = -2 (average 100, clamped to 60);
      // the vector order takes k = -1 (average 0, clamped to 50).
      {"tie", {100, 0, 50, 0, 0}, {0, 0, 60, 0, 100}, {60, 50, 50}},
      {"median keeps 150", {0, 140, 10, 0, 0}, {255, 255, 200, 160, 255}, {150, 150, 150}},
      {"median clamps 250 to 200", {0, 250, 10, 0, 0}, {255, 255, 200, 250, 255}, {200, 200, 200}},
      {"median clamps 5 to 10", {255, 5, 10, 255, 255}, {0, 0, 200, 5, 0}, {10, 10, 10}},
      // Vertical pair wins; MMX halves give 50 and the clamp restores 51.
      {"vertical 51", {0, 0, 51, 255, 255}, {0, 255, 51, 0, 255}, {51, 51, 51}},
      {"flat neighbourhood", {91, 91, 91, 91, 91}, {91, 91, 91, 91, 91}, {91, 91, 91}},
      {"diagonal +1 wins", {0, 0, 20, 90, 0}, {255, 100, 220, 255, 255}, {95, 95, 95}},
      {"vertical pair rounds", {0, 0, 11, 0, 0}, {255, 255, 100, 255, 255}, {55, 55, 56}},
      {"diagonal -2 rounds", {41, 0, 30, 255, 255}, {0, 0, 60, 255, 44}, {42, 42, 43}},
  };
  // Direction k pairs the upper pixel at kX + k with the lower one at kX - k; the closest pair
  // wins and its average is clamped between the two vertical neighbours. For "diagonal +1 wins"
  // the pair is 90 and 100, a difference of 10, and 95 lies within 20 to 220. For "vertical pair
  // rounds", 11 and 100 give 55 portable, 5 + 50 = 55 from the MMX halves, and 56 from the SSE2
  // average, which rounds up.
  for (const auto& r : rows) {
    Probe probe(v);
    probe.Window(0, r.above);
    probe.Window(2, r.below);
    EXPECT_EQ(probe.Run(v), r.expect[p]) << v.name << " " << r.what;
  }
}

class MotionPacked422Variant : public ::testing::TestWithParam<Variant> {};

TEST_P(MotionPacked422Variant, ChromaOfMovingPixel) {
  const Variant& v = GetParam();
  // The portable path keeps the pixel's own chroma byte, 77, even though the pixel moves. The
  // vector paths rebuild it: 100 and 103 give 50 + 51 = 101 on MMX and 102 on SSE2, and 51 over 51
  // gives 50 from halves, which the clamp lifts back to 51.
  const struct {
    uint8_t above, below, expect[3];
  } rows[] = {{100, 103, {77, 101, 102}}, {51, 51, {77, 51, 51}}, {200, 10, {77, 105, 105}}, {0, 255, {77, 127, 128}}};
  for (const auto& r : rows) {
    Probe probe(v);
    // Every diagonal pair of chroma bytes agrees (7 and 9), so only the
    // forced vertical direction keeps the average of 100 and 103.
    probe.Window(0, {9, 7, r.above, 7, 9}, true);
    // If chroma chose its own direction, the diagonal 9 and 9 would average 9 and be clamped to
    // 100, which differs from both vector results of the first row. The motion itself still comes
    // from the luma byte that Window sets in prev.
    probe.Window(2, {9, 7, r.below, 7, 9}, true);
    EXPECT_EQ(probe.Run(v, kX, true), r.expect[static_cast<int>(v.path)])
        << v.name << " " << int(r.above) << "/" << int(r.below);
  }
}

TEST_P(MotionVariant, BorderColumnsAreVerticalAveragesPerPath) {
  const Variant& v = GetParam();
  const int p = static_cast<int>(v.path);
  // Unlike the adaptive pixels, border pixels get the bare average with no clamp, so the loss of
  // halving first stays visible: 255 and 255 give 127 + 127 = 254 on MMX, and 3 and 5 give 1 + 2 =
  // 3.
  const struct {
    uint8_t above, below, expect[3];
  } rows[] = {{3, 5, {4, 3, 4}}, {3, 4, {3, 3, 4}}, {255, 255, {255, 254, 255}}, {0, 1, {0, 0, 1}}};
  // Last border pixel at each end and the first adaptive pixel beside it.
  const int border = v.path == Path::Portable ? 2 : (v.layout == Layout::Packed422 || v.path == Path::Mmx) ? 8 : 16;
  for (const auto& r : rows)
    for (bool chroma : {false, true}) {
      // Planar chroma lies in a block of its own behind the luma, so Offset has no chroma byte to
      // point at within these lines.
      if (chroma && v.layout != Layout::Packed422) continue;
      Probe probe(v);
      for (ptrdiff_t i = 0; i < probe.g.LineBytes(); ++i) {
        probe.src[i] = r.above;
        probe.src[2 * probe.g.Stride() + i] = r.below;
      }
      // This also removes the difference that the Probe constructor put into prev.
      probe.prev = probe.src;  // nothing moves: the middle is woven
      probe.Run(v);
      for (int x : {0, border - 1, 64 - border, 63})
        EXPECT_EQ(probe.dst[probe.g.Stride() + probe.Offset(x, chroma)], r.expect[p])
            << v.name << " pixel " << x << (chroma ? " chroma " : " ") << int(r.above) << "," << int(r.below);
      for (int x : {border, 63 - border})
        EXPECT_EQ(probe.dst[probe.g.Stride() + probe.Offset(x, chroma)], 77) << v.name << " pixel " << x;
    }
}

// prev equal to src: dst is src except the border columns of the rebuilt
// lines; slack bytes are written only where the line structure says so.
TEST_P(MotionVariant, StillPictureIsWovenSlackBytesAsStated) {
  const Variant& v = GetParam();
  const int border = v.path == Path::Portable ? 2 : (v.layout == Layout::Packed422 || v.path == Path::Mmx) ? 8 : 16;
  const int bpp = v.layout == Layout::Packed422 ? 2 : 1;
  for (int32_t field : {1, 0}) {
    // The pitch exceeds the width by 16 pixels, so each line has slack bytes, and the 0xEE fill of
    // dst shows whether they were written.
    const Geometry g{v.layout, 64, 10, 80};
    const auto src = MakePicture(g, Pattern::Random, 21);
    std::vector<uint8_t> dst(g.Bytes(), 0xEE);
    ASSERT_EQ(v.Run(Args(v.layout, src.data(), dst.data(), g.width, g.height, g.pitch, field, src.data())), 1);
    // b is the first line of the kept field: 0 for a nonzero field value, 1 for zero.
    const int b = field ? 0 : 1;
    for (int y = 0; y < g.height; ++y) {
      // Only lines with a kept line on both sides are rebuilt. At height 10 that is 1, 3, 5 and 7
      // for field 1, and 2, 4, 6 and 8 for field 0. The outermost line of the other field, 9 or 0,
      // has just one neighbour and is copied.
      const bool rebuilt = y >= b + 1 && y <= g.height - 3 + b && (y - b) % 2 == 1;
      const bool whole = field && y == g.height - 1 && (v.layout == Layout::Packed422 || v.path == Path::Portable);
      for (ptrdiff_t i = 0; i < g.Stride(); ++i) {
        const size_t at = y * g.Stride() + i;
        // Both bytes of a packed pixel map to the same column, so the border is counted in pixels,
        // not bytes.
        const int x = int(i / bpp);
        uint8_t expect;
        if (i >= g.LineBytes())
          expect = whole ? src[at] : 0xEE;
        else if (rebuilt && (x < border || x >= g.width - border))
          expect = ModelAverage(v.path, src[at - g.Stride()], src[at + g.Stride()]);
        else
          expect = src[at];
        ASSERT_EQ(dst[at], expect) << v.name << " field " << field << " line " << y << " byte " << i;
      }
    }
    if (v.layout == Layout::Planar420) {
      // The line loop covers only the luma, 10 * 80 = 800 bytes; the two chroma planes together
      // take the 400 bytes behind it.
      const size_t luma = size_t(g.height) * g.pitch;
      EXPECT_EQ(memcmp(dst.data() + luma, src.data() + luma, luma / 2), 0) << "chroma block with its slack";
    }
  }
}

// Vector variants on pictures narrower than their minimum, or with a width
// or pitch off their group, give the portable picture.
class MotionVectorVariant : public ::testing::TestWithParam<Variant> {};
// (No vector rows where the target is not x86.)
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(MotionVectorVariant);

TEST_P(MotionVectorVariant, NarrowOrMisfitPicturesGiveThePortablePicture) {
  const Variant& v = GetParam();
  const Variant portable = PortableVariant(kOp, v.layout);
  // The first size is one group below the variant's minimum width. For a group of 8, 100 in 104
  // has only the width off and 72 in 76 only the pitch, so each misfit is tried alone.
  const int32_t sizes[][3] = {{v.row->limits.min_width - v.group, 12, v.row->limits.min_width - v.group},
                              {16, 8, 16},
                              {100, 10, 104},
                              {72, 12, 76}};
  for (const auto& s : sizes) {
    const Geometry g{v.layout, s[0], s[1], s[2]};
    const auto src = MakePicture(g, Pattern::MovingBlocks, 41);
    const auto prev = MakeNeighbour(src, g, 42);
    ExpectMatchesModel(
        g, src, &prev, CallVariant(v, g, 1),
        [&](const uint8_t* sp, const uint8_t* pp, uint8_t* d) {
          // The reference is the portable variant itself, not its model, so this test checks that
          // the two agree; MatchesPathModel ties the portable one to the model.
          portable.Run(Args(portable.layout, sp, d, g.width, g.height, g.pitch, 1, pp));
        },
        std::string(v.name) + " " + g.Describe());
  }
}

TEST_P(MotionVariant, ArgumentsThatDescribeNoPictureWriteNothing) {
  const Variant& v = GetParam();
  ExpectDegenerateSizesWriteNothing(
      v.layout, v.name,
      [&](const uint8_t* s, const uint8_t* prev, uint8_t* d, int32_t w, int32_t h, int32_t p) {
        // Such arguments still report 1; the return value does not tell that nothing was drawn.
        EXPECT_EQ(v.Run(Args(v.layout, s, d, w, h, p, 1, prev)), 1);
      },
      /*single_line_too=*/true);
}

// Scratch memory: a counting allocator sees the block released, with the
// alignment the path asks for; a failing one gives the woven picture.
struct CountingHeap {
  // The state is static because the allocator functions get no context argument. Every run must
  // therefore be preceded by Reset.
  static std::atomic<int> live, calls, fail_at;
  static std::atomic<bool> misaligned;
  static std::atomic<size_t> min_alignment;
  static void* Allocate(size_t bytes, size_t alignment) {
    // Calls are numbered from 1, so fail_at 1 refuses the first request and fail_at 0 refuses
    // none. Refused requests count too, and their alignment is recorded.
    const int n = ++calls;
    if (alignment < min_alignment) min_alignment = alignment;
    if (n == fail_at) return nullptr;
    void* p = strovex::DefaultScratchAllocator().allocate(bytes, alignment);
    if (p && reinterpret_cast<uintptr_t>(p) % alignment != 0) misaligned = true;
    if (p) ++live;
    return p;
  }
  static void Release(void* p, size_t alignment) {
    // Only granted blocks raise live, so releasing after a refused request would leave it at -1
    // and fail the check just as a leak does.
    --live;
    strovex::DefaultScratchAllocator().release(p, alignment);
  }
  static void Reset(int fail) {
    live = 0;
    calls = 0;
    fail_at = fail;
    misaligned = false;
    // Starts high so that the smallest alignment asked for is what remains.
    min_alignment = 4096;
  }
};
std::atomic<int> CountingHeap::live{0}, CountingHeap::calls{0}, CountingHeap::fail_at{0};
std::atomic<bool> CountingHeap::misaligned{false};
std::atomic<size_t> CountingHeap::min_alignment{4096};
const strovex::ScratchAllocator kCountingHeap = {CountingHeap::Allocate, CountingHeap::Release};

TEST_P(MotionVariant, ScratchIsReleasedAndFailureGivesWovenPicture) {
  const Variant& v = GetParam();
  const strovex::MotionKernels& k = v.kernels();
  const size_t want_alignment =
      (v.path == Path::Sse2 || (v.path == Path::Mmx && v.layout == Layout::Planar420)) ? 16 : 1;
  const struct { int32_t w, h, p; } sizes[] = {{96, 20, 96}, {64, 6, 64}, {64, 8, 80}, {128, 4, 128}, {64, 2, 64}};
  for (const auto& s : sizes) {
    // One block for the map and the filter scratch, when there is a map.
    const int allocations = s.h >= 4 ? 1 : 0;
    const Geometry g{v.layout, s.w, s.h, s.p};
    const auto src = MakePicture(g, Pattern::MovingBlocks, 51);
    const auto prev = MakeNeighbour(src, g, 52);
    // Pass 0 lets the allocation succeed and pass 1 refuses it. At height 2 there is no map and no
    // request, so only pass 0 runs.
    for (int fail = 0; fail <= allocations; ++fail) {
      CountingHeap::Reset(fail);
      const std::string ctx = std::string(v.name) + " " + g.Describe() + " failing allocation " + std::to_string(fail);
      // The counters are compared as exact numbers, so the variant has to run once per Reset: a
      // second run would double calls and, with fail at 1, would be granted its block.
      ExpectMatchesModel(
          g, src, &prev,
          [&](const uint8_t* sp, const uint8_t* pp, uint8_t* d) {
            EXPECT_EQ(
                strovex::MotionRunWith(Args(v.layout, sp, d, g.width, g.height, g.pitch, 1, pp), k, kCountingHeap), 1);
          },
          CallModel(v, g, 1, fail != 0), ctx, CheckOptions{{Guard::After}, false});
      EXPECT_EQ(CountingHeap::live, 0) << ctx << ": scratch block not released";
      // Also rules out a retry after a refused request, which would count as a second call.
      EXPECT_EQ(CountingHeap::calls, allocations) << ctx;
      EXPECT_FALSE(CountingHeap::misaligned) << ctx;
      if (allocations > 0) {
        EXPECT_GE(CountingHeap::min_alignment, want_alignment) << ctx;
      }
    }
  }
}

TEST_P(MotionVariant, SameResultsFromEightThreads) {
  const Variant& v = GetParam();
  const Geometry g{v.layout, 352, 288, 352};
  // Each thread has its own pictures and output, and expect is filled by the same variant before
  // the threads start. A mismatch thus points to state shared between calls, not to wrong
  // arithmetic.
  std::vector<std::vector<uint8_t>> src(8), prev(8), expect(8), got(8);
  for (int i = 0; i < 8; ++i) {
    src[i] = MakePicture(g, Pattern::MovingBlocks, 200 + i);
    prev[i] = MakeNeighbour(src[i], g, 300 + i);
    expect[i].assign(g.Bytes(), 0);
    got[i].assign(g.Bytes(), 0);
    v.Run(Args(v.layout, src[i].data(), expect[i].data(), g.width, g.height, g.pitch, i % 2, prev[i].data()));
  }
  RunConcurrently(8, [&](int i) {
    for (int rep = 0; rep < 10; ++rep)
      v.Run(Args(v.layout, src[i].data(), got[i].data(), g.width, g.height, g.pitch, i % 2, prev[i].data()));
  });
  for (int i = 0; i < 8; ++i) EXPECT_EQ(CompareBytes(expect[i].data(), got[i].data(), g.Bytes(), g), "") << i;
}

// GoogleTest uses this as the suffix of the test name, so names must be unique within a suite and
// hold only letters, digits and underscores.
std::string VariantName(const ::testing::TestParamInfo<Variant>& i) { return i.param.name; }
INSTANTIATE_TEST_SUITE_P(AllVariants, MotionVariant, ::testing::ValuesIn(RunnableVariants(kOp)), VariantName);
INSTANTIATE_TEST_SUITE_P(
    Packed422, MotionPacked422Variant,
    ::testing::ValuesIn(VariantsWhere(kOp, [](const Variant& v) { return v.layout == Layout::Packed422; })),
    VariantName);
INSTANTIATE_TEST_SUITE_P(Vector, MotionVectorVariant,
                         ::testing::ValuesIn(VariantsWhere(kOp,
                                                           [](const Variant& v) { return v.path != Path::Portable; })),
                         VariantName);

// The export runs exactly the variant the dispatch rule names, testing its
// 4th and 7th arguments.
TEST(MotionExport, RunsTheDispatchedVariant) {
  // The field and packed values include some with a zero low byte (256) and some with higher bits
  // set (257, 0x101), so both arguments are exercised as full 32-bit values.
  const struct {
    int32_t w, h, p, field, packed;
  } rows[] = {{720, 576, 720, 1, 0},      {720, 570, 720, 0, 0}, {360, 20, 368, 0, 1}, {720, 10, 724, 1, 257},
              {352, 12, 352, 0x101, 256}, {64, 8, 64, 256, 255}, {9, 6, 16, 1, 0},     {48, 13, 48, -1, 1}};
  for (const auto& r : rows) {
    const Layout layout = strovex::LayoutOf(r.packed);
    // The expected path comes from the dispatch rule with this machine's processor features, so
    // the same row may check different variants on different machines.
    const Path path = strovex::ChoosePath(strovex::ProcessorFeatures, r.w, r.p);
    const Geometry g{layout, r.w, r.h, r.p};
    const auto src = MakePicture(g, Pattern::MovingBlocks, 99);
    const auto prev = MakeNeighbour(src, g, 98);
    ExpectMatchesModel(
        g, src, &prev,
        [&](const uint8_t* s, const uint8_t* p, uint8_t* d) {
          // The export takes the previous picture first and has the pitch after the field value,
          // unlike Args.
          EXPECT_EQ(DeinterlaceBasedMotion(p, s, d, r.w, r.h, r.field, r.p, r.packed), 1);
        },
        [&](const uint8_t* s, const uint8_t* p, uint8_t* d) { ModelMotion(path, g, r.field, p, s, d); },
        std::string("export, ") + PathName(path) + " " + g.Describe());
  }
}

}  // namespace
}  // namespace strovex_test
