// The dispatch ladder: the instruction-set levels of frame/cpu.h masked one
// by one from the top, as on a processor that has only the levels below,
// and at each level every export runs the row it should: of the result
// path that the dispatch rule gives for the levels left, the row of the
// highest level left that takes the call. The emulated stage runs this on
// processor models with and without AVX2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/cpu.h"
#include "support/operations.h"
#include "support/picture.h"
#include "support/variants.h"

namespace strovex_test {
namespace {

using strovex::Isa;
using strovex::IsaBit;
using strovex::IsaSet;

// While it lives, the process's flags say that the processor has the levels
// up to `top` that it really has, and none above: what the load hook would
// have found on such a processor. The exports read these flags on each call.
class LevelsUpTo {
 public:
  explicit LevelsUpTo(Isa top) : features_(strovex::ProcessorFeatures), extended_(strovex::ExtendedIsas) {
    for (const strovex::IsaLevel& l : strovex::kIsaLevels) {
      if (l.isa <= top) continue;
      if (l.flag != nullptr) strovex::ProcessorFeatures.*l.flag = 0;
      strovex::ExtendedIsas &= ~IsaBit(l.isa);
    }
  }
  ~LevelsUpTo() {
    strovex::ProcessorFeatures = features_;
    strovex::ExtendedIsas = extended_;
  }
  LevelsUpTo(const LevelsUpTo&) = delete;
  LevelsUpTo& operator=(const LevelsUpTo&) = delete;

 private:
  strovex::ProcessorFeatureFlags features_;
  IsaSet extended_;
};

// The result path a picture of this width and pitch must get when the
// levels up to `top` are left: SSE2 where both are multiples of 16, MMX
// where they are multiples of 8, else portable.
Path WantedPath(Isa top, int32_t width, int32_t pitch) {
  if (top >= Isa::Sse2 && width % 16 == 0 && pitch % 16 == 0) return Path::Sse2;
  if (top >= Isa::Mmx && width % 8 == 0 && pitch % 8 == 0) return Path::Mmx;
  return Path::Portable;
}

// Every level the processor has, masked from the top down; pictures whose
// sizes fit each result path, and some too small for the vector rows.
TEST(DispatchLadder, EachExportRunsTheRowOfTheHighestLevelLeft) {
  const IsaSet real = strovex::RunnableIsas();
  const struct {
    int32_t width, height, pitch;
  } sizes[] = {{720, 12, 720}, {352, 9, 368}, {360, 8, 368}, {100, 6, 104}, {32, 6, 32}, {16, 3, 16}};
  int levels = 0;
  for (size_t i = strovex::kIsaLevelCount; i-- > 0;) {
    const strovex::IsaLevel& level = strovex::kIsaLevels[i];
    if ((real & IsaBit(level.isa)) == 0) continue;  // a level this processor does not have
    ++levels;
    const LevelsUpTo mask(level.isa);
    const IsaSet left = real & strovex::IsasUpTo(level.isa);
    ASSERT_EQ(strovex::RunnableIsas(), left) << level.name;
    for (const OperationInfo& op : Operations()) {
      const std::vector<RowInfo> table = op.table();
      for (Layout layout : {Layout::Planar420, Layout::Packed422})
        for (const auto& s : sizes) {
          const Geometry g{layout, s.width, s.height, s.pitch};
          const auto src = MakePicture(g, Pattern::MovingBlocks, 7);
          const auto prev = MakeNeighbour(src, g, 8);
          std::vector<uint8_t> want(g.Bytes()), got(g.Bytes());
          const PictureArgs a =
              Args(layout, src.data(), want.data(), g.width, g.height, g.pitch, 1, prev.data(), 12, 24);
          // The row it should run: of the wanted path, the highest level
          // left that takes the call, else the portable row.
          const Path path = WantedPath(level.isa, s.width, s.pitch);
          const RowInfo* expect = nullptr;
          const RowInfo* portable = nullptr;
          for (const RowInfo& r : table) {
            if (r.layout != layout) continue;
            if (r.path == Path::Portable) portable = &r;
            if (r.path != path || (left & IsaBit(r.isa)) == 0 || !r.takes(a)) continue;
            if (expect == nullptr || r.isa > expect->isa) expect = &r;
          }
          if (expect == nullptr) expect = portable;
          ASSERT_NE(expect, nullptr) << op.export_name << " has no portable row for " << LayoutName(layout);
          const std::string where =
              std::string(op.export_name) + " " + g.Describe() + " with the levels up to " + level.name;
          const DispatchedRow chosen = op.dispatch(a);
          EXPECT_EQ(chosen.row, expect->row) << where << ": chose " << chosen.name << ", not " << expect->name;
          EXPECT_LE(chosen.isa, level.isa) << where;
          // The export itself gives that row's picture.
          expect->run_itself(a);
          PictureArgs b = a;
          b.dst = got.data();
          op.call_export(b, layout == Layout::Packed422 ? 1 : 0);
          EXPECT_EQ(CompareBytes(want.data(), got.data(), g.Bytes(), g), "") << where;
        }
    }
  }
  EXPECT_GE(levels, 1);
  // With nothing masked, the flags are the processor's again.
  EXPECT_EQ(strovex::RunnableIsas(), real);
}

}  // namespace
}  // namespace strovex_test
