// The dispatch ladder: the instruction-set levels of frame/cpu.h masked one
// by one from the top, as on a processor that has only the levels below,
// and at each level every export runs the row it should: of the result
// path that the dispatch rule gives for the levels left, the row of the
// highest level left that takes the call. The emulated stage runs this on
// processor models with and without AVX2.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "frame/cpu.h"
#include "strovex.h"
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

// One export: its registry's rows, the row it chooses now and a call of it.
struct Entry {
  const char* name;
  std::function<std::vector<const void*>(Layout)> rows;  // the layout's rows, as in the table
  std::function<const void*(const PictureArgs&)> chosen;
  std::function<Isa(const void*)> isa;
  std::function<Path(const void*)> path;
  std::function<bool(const void*, const PictureArgs&)> takes;
  std::function<const char*(const void*)> row_name;
  std::function<void(const void*, const PictureArgs&)> run_row;  // the row itself
  std::function<void(const PictureArgs&)> call_export;
};

template <typename Kernels>
Entry MakeEntry(const char* name, const strovex::Operation<Kernels>& op,
                std::function<void(const PictureArgs&)> call_export) {
  using Row = strovex::Variant<Kernels>;
  const auto row = [](const void* r) { return static_cast<const Row*>(r); };
  return Entry{name,
               [&op](Layout layout) {
                 std::vector<const void*> out;
                 for (const Row& r : op)
                   if (r.layout == layout) out.push_back(&r);
                 return out;
               },
               [&op](const PictureArgs& a) { return static_cast<const void*>(&op.Dispatch(a)); },
               [row](const void* r) { return row(r)->isa; },
               [row](const void* r) { return row(r)->path; },
               [row](const void* r, const PictureArgs& a) { return row(r)->Takes(a); },
               [row](const void* r) { return row(r)->name; },
               [&op, row](const void* r, const PictureArgs& a) { op.run(a, row(r)->kernels); },
               std::move(call_export)};
}

std::vector<Entry> Exports() {
  return {
      MakeEntry("DoubleLine_Deinterlace", strovex::kDoubleLine,
                [](const PictureArgs& a) {
                  DoubleLine_Deinterlace(a.src, a.dst, a.width, a.height, a.pitch, a.top_field,
                                         a.layout == Layout::Packed422);
                }),
      MakeEntry("Blending_Deinterlace", strovex::kBlending,
                [](const PictureArgs& a) {
                  Blending_Deinterlace(a.src, a.dst, a.width, a.height, a.pitch, a.top_field,
                                       a.layout == Layout::Packed422);
                }),
      MakeEntry("Simple_Deinterlace", strovex::kSixTap,
                [](const PictureArgs& a) {
                  Simple_Deinterlace(a.src, a.dst, a.width, a.height, a.pitch, a.top_field,
                                     a.layout == Layout::Packed422);
                }),
      MakeEntry("ChromaCorrection", strovex::kChroma,
                [](const PictureArgs& a) {
                  ChromaCorrection(a.src, a.dst, a.width, a.height, a.pitch, a.top_field,
                                   a.layout == Layout::Packed422);
                }),
      MakeEntry("DeinterlaceBasedMotion", strovex::kMotion,
                [](const PictureArgs& a) {
                  DeinterlaceBasedMotion(a.prev, a.src, a.dst, a.width, a.height, a.top_field, a.pitch,
                                         a.layout == Layout::Packed422);
                }),
      MakeEntry("AreaBasedDeinterlace", strovex::kAreaBased,
                [](const PictureArgs& a) {
                  AreaBasedDeinterlace(a.src, a.dst, a.edge_weight, a.width, a.height, a.comb_threshold, a.pitch,
                                       a.top_field, a.layout == Layout::Packed422);
                }),
  };
}

// Every level the processor has, masked from the top down; pictures whose
// sizes fit each result path, and some too small for the vector rows.
TEST(DispatchLadder, EachExportRunsTheRowOfTheHighestLevelLeft) {
  const IsaSet real = strovex::RunnableIsas();
  const struct {
    int32_t width, height, pitch;
  } sizes[] = {{720, 12, 720}, {352, 9, 368}, {360, 8, 368}, {100, 6, 104}, {32, 6, 32}, {16, 3, 16}};
  const std::vector<Entry> exports = Exports();
  int levels = 0;
  for (size_t i = strovex::kIsaLevelCount; i-- > 0;) {
    const strovex::IsaLevel& level = strovex::kIsaLevels[i];
    if ((real & IsaBit(level.isa)) == 0) continue;  // a level this processor does not have
    ++levels;
    const LevelsUpTo mask(level.isa);
    const IsaSet left = real & strovex::IsasUpTo(level.isa);
    ASSERT_EQ(strovex::RunnableIsas(), left) << level.name;
    for (const Entry& e : exports)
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
          const void* expect = nullptr;
          const void* portable = nullptr;
          for (const void* r : e.rows(layout)) {
            if (e.path(r) == Path::Portable) portable = r;
            if (e.path(r) != path || (left & IsaBit(e.isa(r))) == 0 || !e.takes(r, a)) continue;
            if (expect == nullptr || e.isa(r) > e.isa(expect)) expect = r;
          }
          if (expect == nullptr) expect = portable;
          ASSERT_NE(expect, nullptr) << e.name << " has no portable row for " << LayoutName(layout);
          const std::string where = std::string(e.name) + " " + g.Describe() + " with the levels up to " + level.name;
          const void* chosen = e.chosen(a);
          EXPECT_EQ(chosen, expect) << where << ": chose " << e.row_name(chosen) << ", not " << e.row_name(expect);
          EXPECT_LE(e.isa(chosen), level.isa) << where;
          // The export itself gives that row's picture.
          e.run_row(expect, a);
          PictureArgs b = a;
          b.dst = got.data();
          e.call_export(b);
          EXPECT_EQ(CompareBytes(want.data(), got.data(), g.Bytes(), g), "") << where;
        }
  }
  EXPECT_GE(levels, 1);
  // With nothing masked, the flags are the processor's again.
  EXPECT_EQ(strovex::RunnableIsas(), real);
}

}  // namespace
}  // namespace strovex_test
