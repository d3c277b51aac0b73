// Fuzz target for AreaBasedDeinterlace: its implementations called directly
// and the export, with comb_threshold and edge_weight over their whole
// 32-bit range, every result compared with the path's model (which covers
// the arguments outside the vector paths' ranges too). Its result has no
// meaning.
#include "area/area.h"
#include "harness.h"
#include "strovex.h"
#include "support/model_area.h"
#include "support/variants.h"

namespace {

using namespace strovex_fuzz;
using Variant = strovex_test::TestVariant<strovex::AreaBasedKernels>;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzCase c;
  if (!DecodeCase(data, size, Traits{}, &c)) return 0;
  static const std::vector<Variant> all = strovex_test::RunnableVariants(strovex::kAreaBased);
  const Variant* v = c.call_export ? nullptr : PickVariant(all, c);
  if (!c.call_export && v == nullptr) return 0;
  const Geometry g = c.g;
  const int32_t field = c.top_field, packed = c.packed, comb = c.comb_threshold, edge = c.edge_weight;
  PictureCall call;
  if (c.call_export)
    call = [&](const uint8_t* s, const uint8_t*, uint8_t* d) {
      AreaBasedDeinterlace(s, d, edge, g.width, g.height, comb, g.pitch, field, packed);
    };
  else
    call = [&](const uint8_t* s, const uint8_t*, uint8_t* d) {
      v->Run(strovex_test::Args(g.layout, s, d, g.width, g.height, g.pitch, field, nullptr, edge, comb));
    };
  const PictureCall model = [&](const uint8_t* s, const uint8_t*, uint8_t* d) {
    strovex_test::ModelAreaBased(c.path, g, edge, comb, field, s, d);
  };
  RunCase(c, c.call_export ? "AreaBasedDeinterlace" : v->name, call, &model);
  return 0;
}
