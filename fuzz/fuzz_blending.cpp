// Fuzz target for Blending_Deinterlace: its implementations called directly
// and the export, every result compared with the path's model; the result
// is 1 on every call.
#include "field_filter_target.h"
#include "strovex.h"
#include "support/model_blending.h"
#include "support/variants.h"

namespace {

using strovex_fuzz::Path;

// Blending ignores top_field.
void Model(Path path, const strovex_fuzz::Geometry& g, int32_t, const uint8_t* src, uint8_t* dst) {
  strovex_test::ModelBlending(path, g, src, dst);
}

const strovex_fuzz::FieldFilterTarget kTarget = {
    "Blending_Deinterlace",
    Blending_Deinterlace,
    [] { return strovex_test::AnyVariants(strovex::kBlending); },
    Model,
    strovex_fuzz::Traits{},
    true,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return strovex_fuzz::RunFieldFilterInput(kTarget, data, size);
}
