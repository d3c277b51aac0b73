// The library frame: processor flags, the dispatch rule, picture geometry,
// the three averages.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "frame/average.h"
#include "frame/cpu.h"
#include "frame/dispatch.h"
#include "frame/picture.h"
#include "frame/registry.h"
#include "support/models.h"
#include "support/picture.h"
#include "support/variants.h"

namespace strovex_test {
namespace {

using strovex::ChoosePath;
using strovex::FeaturesFromCpuidEdx;
using strovex::LayoutOf;
using strovex::ProcessorFeatureFlags;

constexpr uint32_t kMmxBit = 1u << 23, kSseBit = 1u << 25, kSse2Bit = 1u << 26;

TEST(ProcessorFlags, EachFlagNeedsThePreviousOne) {
  struct Row {
    uint32_t edx;
    int mmx, sse, sse2;
  } rows[] = {
      {0, 0, 0, 0},
      {kMmxBit, 1, 0, 0},
      {kMmxBit | kSseBit, 1, 1, 0},
      {kMmxBit | kSseBit | kSse2Bit, 1, 1, 1},
      {kSseBit | kSse2Bit, 0, 0, 0},  // SSE2 reported without MMX
      {kMmxBit | kSse2Bit, 1, 0, 0},  // MMX and SSE2 without SSE
      {kSse2Bit, 0, 0, 0},
      {0xFFFFFFFFu & ~kMmxBit, 0, 0, 0},
      {0xFFFFFFFFu, 1, 1, 1},
  };
  for (const Row& r : rows) {
    const ProcessorFeatureFlags f = FeaturesFromCpuidEdx(r.edx);
    EXPECT_EQ(f.HasMMX, r.mmx) << std::hex << r.edx;
    EXPECT_EQ(f.HasSSE, r.sse) << std::hex << r.edx;
    EXPECT_EQ(f.HasSSE2, r.sse2) << std::hex << r.edx;
  }
}

TEST(ProcessorFlags, DetectedAtLoadOnThisProcessor) {
  // The load hook has run before main: on any x86-64 processor all three
  // flags are set.
#if defined(__x86_64__)
  EXPECT_EQ(strovex::ProcessorFeatures.HasMMX, 1);
  EXPECT_EQ(strovex::ProcessorFeatures.HasSSE, 1);
  EXPECT_EQ(strovex::ProcessorFeatures.HasSSE2, 1);
#endif
  EXPECT_STREQ(strovex::kMissingMmxText, "SSE or MMX should bu supported!");
  EXPECT_STREQ(strovex::kMissingMmxCaption, "ERROR!");
}

// AVX2 needs leaf 7 to exist and report it, and the operating system to
// save the YMM state (OSXSAVE, then XCR0 bits 1 and 2); the environment
// variable turns it off.
TEST(ExtendedProcessorFlags, Avx2NeedsLeaf7AndTheSavedYmmState) {
  constexpr uint32_t kOsxsave = 1u << 27, kAvx2 = 1u << 5;
  const struct {
    uint64_t xcr0;
    const char* env;
    uint32_t max_leaf, ecx, ebx;
    int avx2;
  } rows[] = {
      {0x7, nullptr, 0xD, kOsxsave, kAvx2, 1},
      {0xE7, nullptr, 0xD, kOsxsave, 0xFFFFFFFFu, 1},  // a processor with AVX-512 state too
      {0x7, nullptr, 0xD, kOsxsave, ~kAvx2, 0},        // no AVX2
      {0x7, nullptr, 6, kOsxsave, kAvx2, 0},           // leaf 7 absent: its EBX means nothing
      {0x7, nullptr, 0xD, 0, kAvx2, 0},                // no OSXSAVE: XCR0 cannot be read
      {0x7, nullptr, 0xD, ~kOsxsave, kAvx2, 0},
      {0x3, nullptr, 0xD, kOsxsave, kAvx2, 0},  // YMM state not saved
      {0x5, nullptr, 0xD, kOsxsave, kAvx2, 0},  // SSE state not saved
      {0x1, nullptr, 0xD, kOsxsave, kAvx2, 0},
      {0x7, "1", 0xD, kOsxsave, kAvx2, 0},
      {0x7, "yes", 0xD, kOsxsave, kAvx2, 0},
      {0x7, "0", 0xD, kOsxsave, kAvx2, 1},
      {0x7, "", 0xD, kOsxsave, kAvx2, 1},
      {0x7, "00", 0xD, kOsxsave, kAvx2, 0},
  };
  for (const auto& r : rows) {
    const strovex::CpuidAnswers c = {r.max_leaf, r.ecx, kMmxBit | kSseBit | kSse2Bit, r.ebx, r.xcr0};
    const char* const switches[strovex::kIsaLevelCount] = {nullptr, nullptr, nullptr, r.env};
    const strovex::IsaSet extended = strovex::ExtendedIsasFromCpuid(c, switches);
    EXPECT_EQ((extended & strovex::IsaBit(strovex::Isa::Avx2)) != 0 ? 1 : 0, r.avx2)
        << std::hex << "leaf " << r.max_leaf << " ecx " << r.ecx << " ebx " << r.ebx << " xcr0 " << r.xcr0 << " env "
        << (r.env ? r.env : "(unset)");
    EXPECT_EQ(extended & strovex::IsasUpTo(strovex::Isa::Sse2), 0u) << "the dispatch rule's levels are not extended";
  }
  EXPECT_STREQ(strovex::kIsaLevels[static_cast<int>(strovex::Isa::Avx2)].off_variable, "STROVEX_NO_AVX2");
}

// What the load hook found, against the compiler's own detection (which
// checks the operating system's support as well). Where the tests run on an
// emulated processor, STROVEX_TEST_EXPECT_AVX2 names the answer the model
// must give.
TEST(ExtendedProcessorFlags, DetectedAtLoadOnThisProcessor) {
  const char* expect = getenv("STROVEX_TEST_EXPECT_AVX2");
  int want = 0;
#if defined(__i386__) || defined(__x86_64__)
  want = __builtin_cpu_supports("avx2") && !strovex::TurnsLevelOff(getenv("STROVEX_NO_AVX2")) ? 1 : 0;
#endif
  if (expect != nullptr) {
    EXPECT_EQ(want, atoi(expect)) << "the processor model is not the one the run expects";
  }
  EXPECT_EQ(strovex::HasAvx2() ? 1 : 0, want);
}

TEST(Dispatch, LayoutFromLowByteOnly) {
  const struct {
    int32_t packed;
    Layout layout;
  } rows[] = {{0, Layout::Planar420},      {256, Layout::Planar420},
              {0x7F00, Layout::Planar420}, {1, Layout::Packed422},
              {255, Layout::Packed422},    {257, Layout::Packed422},
              {-1, Layout::Packed422},     {static_cast<int32_t>(0x80000000u), Layout::Planar420}};
  for (const auto& r : rows) EXPECT_EQ(LayoutOf(r.packed), r.layout) << r.packed;
}

TEST(Dispatch, PathTable) {
  const ProcessorFeatureFlags none{0, 0, 0}, mmx{1, 0, 0}, mmx_sse{1, 1, 0}, all{1, 1, 1};
  const ProcessorFeatureFlags sse2_without_mmx = FeaturesFromCpuidEdx(kSseBit | kSse2Bit);
  const ProcessorFeatureFlags sse2_without_sse = FeaturesFromCpuidEdx(kMmxBit | kSse2Bit);
  const struct {
    ProcessorFeatureFlags f;
    int32_t width, pitch;
    Path path;
  } rows[] = {
      {all, 720, 720, Path::Sse2},  // both multiples of 16
      {all, 360, 368, Path::Mmx},   // 360 is only a multiple of 8
      {all, 368, 360, Path::Mmx},
      {all, 720, 724, Path::Portable},  // 724 is not a multiple of 8
      {all, 352, 352, Path::Sse2},
      {all, 16, 16, Path::Sse2},
      {all, 8, 8, Path::Mmx},
      {all, 9, 16, Path::Portable},
      {mmx_sse, 720, 720, Path::Mmx},  // SSE without SSE2
      {mmx, 720, 720, Path::Mmx},
      {mmx, 720, 724, Path::Portable},
      {none, 720, 720, Path::Portable},  // no MMX: portable everywhere
      {none, 360, 368, Path::Portable},
      {sse2_without_mmx, 720, 720, Path::Portable},
      {sse2_without_sse, 720, 720, Path::Mmx},
  };
  for (const auto& r : rows)
    EXPECT_EQ(ChoosePath(r.f, r.width, r.pitch), r.path)
        << r.width << "/" << r.pitch << " flags " << r.f.HasMMX << r.f.HasSSE << r.f.HasSSE2;
}

// The chooser on a registry of its own: every kernel is a number that the
// driver returns, so a call shows which row ran.
struct Tag {
  int32_t id;
};
int32_t RunTag(const strovex::PictureArgs&, const Tag* t) { return t->id; }
const Tag kTags[] = {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}};
bool EvenTopField(const strovex::PictureArgs& a) { return a.top_field % 2 == 0; }
using strovex::Isa;
const strovex::Variant<Tag> kTagRows[] = {
    {Layout::Planar420, Path::Portable, Isa::Baseline, 1, strovex::kNoLimits, &kTags[0], "P0"},
    {Layout::Planar420, Path::Mmx, Isa::Mmx, 8, strovex::kNoLimits, &kTags[1], "P1"},
    {Layout::Planar420, Path::Sse2, Isa::Sse2, 16, strovex::kNoLimits, &kTags[2], "P2"},
    // A wider implementation of the SSE2 result that takes only pictures of
    // 64 pixels and more, 4 lines and more and an even field selector.
    {Layout::Planar420, Path::Sse2, Isa::Avx2, 16, {64, 0, 4, EvenTopField}, &kTags[6], "P2avx2"},
    {Layout::Packed422, Path::Portable, Isa::Baseline, 1, strovex::kNoLimits, &kTags[3], "Y0"},
    {Layout::Packed422, Path::Mmx, Isa::Mmx, 8, {0, 32, 0, nullptr}, &kTags[4], "Y1"},
    {Layout::Packed422, Path::Sse2, Isa::Sse2, 16, strovex::kNoLimits, &kTags[5], "Y2"},
};
const strovex::Operation<Tag> kTagOp = strovex::MakeOperation(kTagRows, RunTag);

TEST(Dispatch, ChooserTakesTheBestImplementationOfThePath) {
  const ProcessorFeatureFlags all{1, 1, 1};
  const strovex::IsaSet none = 0, avx2 = strovex::IsaBit(Isa::Avx2);
  const strovex::IsaSet sse2 = strovex::RunnableIsas(all, none), wide = strovex::RunnableIsas(all, avx2);
  const strovex::IsaSet mmx_only = strovex::RunnableIsas(ProcessorFeatureFlags{1, 0, 0}, avx2);
  EXPECT_EQ(wide & strovex::IsaBit(Isa::Avx2), strovex::IsaBit(Isa::Avx2));
  EXPECT_EQ(sse2 & strovex::IsaBit(Isa::Avx2), 0u);
  EXPECT_EQ(mmx_only & (strovex::IsaBit(Isa::Sse2) | strovex::IsaBit(Isa::Avx2)), 0u) << "AVX2 needs SSE2";
  const struct {
    int32_t packed, width, height, pitch, field;
    strovex::IsaSet runnable;
    int32_t expect;
  } rows[] = {
      {0, 720, 576, 720, 0, sse2, 2},     {0, 720, 576, 720, 0, wide, 6},     {256, 352, 288, 352, 0, wide, 6},
      {0, 720, 576, 720, 1, wide, 2},     {0, 48, 576, 48, 0, wide, 2},       {0, 720, 2, 720, 0, wide, 2},
      {0, 360, 576, 368, 0, wide, 1},     {0, 720, 576, 724, 0, wide, 0},     {1, 720, 576, 720, 0, wide, 5},
      {257, 360, 20, 368, 0, wide, 4},    {1, 24, 20, 24, 0, wide, 3},        {255, 720, 10, 724, 0, wide, 3},
      {0, 720, 570, 720, 0, mmx_only, 1}, {1, 720, 576, 720, 0, mmx_only, 4},
  };
  for (const auto& r : rows) {
    const strovex::PictureArgs a = {
        nullptr, nullptr, nullptr, r.width, r.height, r.pitch, r.field, strovex::LayoutOf(r.packed), 0, 0};
    const ProcessorFeatureFlags f = (r.runnable & strovex::IsaBit(Isa::Sse2)) ? all : ProcessorFeatureFlags{1, 0, 0};
    const strovex::Variant<Tag>& row = kTagOp.Choose(ChoosePath(f, r.width, r.pitch), r.runnable, a);
    EXPECT_EQ(row.kernels->id, r.expect) << r.packed << " " << r.width << "x" << r.height << "/" << r.pitch;
  }
}

// A row called directly with a call it does not take runs what stands in
// for it: the next implementation of its path, then the portable row.
TEST(Dispatch, RowsOutsideTheirLimitsFallBack) {
  const auto run = [](const char* name, int32_t width, int32_t height, int32_t pitch) {
    for (const strovex::Variant<Tag>& r : kTagOp)
      if (std::string(r.name) == name) {
        const strovex::PictureArgs a = {nullptr, nullptr, nullptr, width, height, pitch, 0, r.layout, 0, 0};
        return kTagOp.Run(r, a);
      }
    return -1;
  };
  EXPECT_EQ(run("P2", 720, 8, 720), 2);
  EXPECT_EQ(run("P2", 360, 8, 368), 0);
  EXPECT_EQ(run("P1", 20, 8, 24), 0);
  EXPECT_EQ(run("Y1", 24, 8, 24), 3);
  EXPECT_EQ(run("Y1", 32, 8, 32), 4);
  if (strovex::HasAvx2()) {
    EXPECT_EQ(run("P2avx2", 720, 8, 720), 6);
  }
  // Too narrow for the AVX2 row: the SSE2 one of the same result path, where
  // the processor runs it.
  EXPECT_EQ(run("P2avx2", 48, 8, 48), strovex::ProcessorFeatures.HasSSE2 ? 2 : 0);
  EXPECT_EQ(run("P2avx2", 40, 8, 40), 0);
}

// Every registry lists the group of each path's dispatch rule, and one
// portable row per layout that takes every call.
TEST(Registry, RowsMatchTheDispatchRule) {
  const ProcessorFeatureFlags all{1, 1, 1};
  auto check = [&](const auto& op, const char* what) {
    int portable[2] = {0, 0};
    for (const auto& r : op) {
      EXPECT_EQ(ChoosePath(all, r.group, r.group), r.path) << r.name;
      if (r.path != Path::Portable) {
        EXPECT_NE(ChoosePath(all, r.group / 2, r.group / 2), r.path) << r.name;
      }
      if (r.path == Path::Portable) {
        ++portable[static_cast<int>(r.layout)];
        EXPECT_EQ(r.isa, Isa::Baseline) << r.name;
        EXPECT_EQ(r.limits.accepts, nullptr) << r.name;
        EXPECT_EQ(r.limits.min_width | r.limits.min_pitch | r.limits.min_height, 0) << r.name;
      }
      EXPECT_GE(static_cast<int>(r.isa), static_cast<int>(r.path)) << r.name << ": needs less than its path";
    }
    EXPECT_EQ(portable[0], 1) << what;
    EXPECT_EQ(portable[1], 1) << what;
  };
#define STROVEX_OPERATION(name, export_fn, registry, model, traits) check(strovex::registry, #name);
#include "support/operation_list.h"
#undef STROVEX_OPERATION
}

TEST(Geometry, DerivedQuantities) {
  const auto a = strovex::MakePlanar420(24, 8, 32);
  EXPECT_EQ(a.LumaSize(), 256);
  EXPECT_EQ(a.FirstChromaPlane(), 256);
  EXPECT_EQ(a.SecondChromaPlane(), 320);
  EXPECT_EQ(a.PictureSize(), 384);
  EXPECT_EQ(a.ChromaPitch(), 16);
  EXPECT_EQ(a.ChromaWidth(), 12);
  EXPECT_EQ(a.ChromaLines(), 4);
  const auto b = strovex::MakePlanar420(16, 4, 16);
  EXPECT_EQ(b.LumaSize(), 64);
  EXPECT_EQ(b.SecondChromaPlane(), 80);
  EXPECT_EQ(b.PictureSize(), 96);
  const auto c = strovex::MakePacked422(48, 4, 48);
  EXPECT_EQ(c.LineBytes(), 96);
  EXPECT_EQ(c.Stride(), 96);
  EXPECT_EQ(c.PictureSize(), 384);
  const auto d = strovex::MakePlanar420(9, 2, 16);
  EXPECT_EQ(d.ChromaWidth(), 4);
  EXPECT_EQ(d.ChromaPitch(), 8);
  EXPECT_EQ(d.ChromaLines(), 1);
  // Products of large values do not overflow 32 bits where addresses are
  // wider than that; a 32-bit process still gets the largest pictures it
  // can address right.
  if (sizeof(ptrdiff_t) == 8) {
    const auto e = strovex::MakePlanar420(40000, 40000, 40000);
    EXPECT_EQ(static_cast<long long>(e.PictureSize()), 2400000000ll);
  } else {
    const auto e = strovex::MakePlanar420(40000, 35000, 40000);
    EXPECT_EQ(static_cast<long long>(e.PictureSize()), 2100000000ll);
    EXPECT_EQ(static_cast<long long>(e.SecondChromaPlane()), 1750000000ll);
  }
}

TEST(Averages, WorkedValues) {
  const struct {
    uint8_t a, b, floor, halves, ceil;
  } rows[] = {
      {1, 1, 1, 0, 1}, {0, 1, 0, 0, 1},           {1, 2, 1, 1, 2}, {3, 5, 4, 3, 4}, {255, 255, 255, 254, 255},
      {3, 3, 3, 2, 3}, {254, 255, 254, 254, 255}, {2, 5, 3, 3, 4}, {0, 0, 0, 0, 0}, {0, 255, 127, 127, 128},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(strovex::AverageFloor(r.a, r.b), r.floor) << int(r.a) << "," << int(r.b);
    EXPECT_EQ(strovex::AverageHalves(r.a, r.b), r.halves) << int(r.a) << "," << int(r.b);
    EXPECT_EQ(strovex::AverageCeil(r.a, r.b), r.ceil) << int(r.a) << "," << int(r.b);
    EXPECT_EQ(ModelAverage(Path::Portable, r.a, r.b), r.floor);
    EXPECT_EQ(ModelAverage(Path::Mmx, r.a, r.b), r.halves);
    EXPECT_EQ(ModelAverage(Path::Sse2, r.a, r.b), r.ceil);
  }
}

TEST(Averages, RelationsOverAllPairs) {
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) {
      const int f = strovex::AverageFloor(a, b), h = strovex::AverageHalves(a, b), c = strovex::AverageCeil(a, b);
      ASSERT_EQ(h, f - ((a & b & 1) ? 1 : 0)) << a << "," << b;
      ASSERT_EQ(c, f + ((a + b) % 2)) << a << "," << b;
    }
}

}  // namespace
}  // namespace strovex_test
