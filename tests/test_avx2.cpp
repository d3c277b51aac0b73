// The AVX2 rows beyond what every row's suites check: the exports take them
// exactly where the processor runs AVX2 and give the model's picture of
// their SSE2 result, and the Planar420 blend over every combination of its
// three bytes. (Every AVX2 row also runs in each operation's suites against
// the model of its SSE2 result.) On a processor without AVX2 the AVX2 rows
// are not run natively; the emulated stage runs these tests on a model with
// AVX2.
#include <gtest/gtest.h>
#include <string.h>

#include "fieldfilters/blending.h"
#include "support/check.h"
#include "support/model_blending.h"
#include "support/operations.h"
#include "support/picture.h"
#include "support/variants.h"

namespace strovex_test {
namespace {

using strovex::Isa;

// For every operation and layout with an AVX2 row, the row each export runs
// for a 720-pixel picture: the AVX2 row of the SSE2 result where the
// processor has AVX2, else the SSE2 row; and its picture is the model's.
TEST(Avx2Dispatch, ExportsRunTheAvx2RowsWhereTheProcessorHasAvx2) {
  if (strovex::ProcessorFeatures.HasSSE2 != 1) GTEST_SKIP() << "the processor runs no SSE2 code";
  const bool avx2 = strovex::HasAvx2();
  int rows_seen = 0;
  for (const OperationInfo& op : Operations())
    for (Layout layout : {Layout::Planar420, Layout::Packed422}) {
      bool has_avx2_row = false;
      for (const RowInfo& r : op.table()) has_avx2_row = has_avx2_row || (r.layout == layout && r.isa == Isa::Avx2);
      if (!has_avx2_row) continue;
      ++rows_seen;
      const Geometry g{layout, 720, 576, 720};
      const std::string ctx = std::string(op.export_name) + " " + LayoutName(layout);
      const auto args = [&](const uint8_t* s, const uint8_t* p, uint8_t* d) {
        return Args(layout, s, d, g.width, g.height, g.pitch, 1, p, /*edge_weight=*/16, /*comb_threshold=*/40);
      };
      const DispatchedRow chosen = op.dispatch(args(nullptr, nullptr, nullptr));
      EXPECT_EQ(chosen.path, Path::Sse2) << ctx;
      EXPECT_EQ(chosen.isa, avx2 ? Isa::Avx2 : Isa::Sse2) << ctx << ": " << chosen.name;
      const auto src = MakePicture(g, Pattern::MovingBlocks, 90 + rows_seen);
      const auto prev = MakeNeighbour(src, g, 190 + rows_seen);
      const int32_t packed = layout == Layout::Packed422 ? 1 : 0;
      ExpectMatchesModel(
          g, src, op.Has(kTwoPictures) ? &prev : nullptr,
          [&](const uint8_t* s, const uint8_t* p, uint8_t* d) { op.call_export(args(s, p, d), packed); },
          [&](const uint8_t* s, const uint8_t* p, uint8_t* d) { op.model(Path::Sse2, args(s, p, d)); }, ctx);
    }
  // Blending, six-tap, chroma correction, motion-adaptive and area-based
  // deinterlacing have AVX2 rows in both layouts.
  EXPECT_GE(rows_seen, 10);
}

// Every combination of above, centre and below through both blends of the
// Planar420 AVX2 row: luma line 1 and chroma line 1 of each plane hold every
// centre value, lines 0 and 2 one value each.
TEST(Avx2Blending, EveryCombinationOfBothFormulas) {
  const auto rows = VariantsWhere(strovex::kBlending, [](const TestVariant<strovex::BlendKernels>& v) {
    return v.layout == Layout::Planar420 && v.row->isa == Isa::Avx2;
  });
  if (rows.empty()) GTEST_SKIP() << "the processor runs no AVX2 code";
  const TestVariant<strovex::BlendKernels>& v = rows.front();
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
      v.Run(Args(Layout::Planar420, src.data(), dst.data(), g.width, g.height, g.pitch, 1));
      for (int c = 0; c < 256; ++c) {
        mismatches += dst[512 + c] != ModelBlend(Path::Sse2, false, a, c, b);
        for (size_t plane : planes) mismatches += dst[plane + cp + c] != ModelBlend(Path::Sse2, true, a, c, b);
      }
    }
  EXPECT_EQ(mismatches, 0) << v.name;
}

}  // namespace
}  // namespace strovex_test
