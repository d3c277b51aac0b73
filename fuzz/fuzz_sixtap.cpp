// Fuzz target for Simple_Deinterlace: its implementations called directly and
// the export, on separate buffers and in place, every result compared with
// the path's model; the result is 1 on every call.
#include "field_filter_target.h"
#include "strovex.h"
#include "support/model_sixtap.h"
#include "support/variants.h"

namespace {

const strovex_fuzz::FieldFilterTarget kTarget = {
    "Simple_Deinterlace",
    Simple_Deinterlace,
    [] { return strovex_test::AnyVariants(strovex::kSixTap); },
    strovex_test::ModelSixTap,
    strovex_fuzz::Traits{/*two_pictures=*/false, /*in_place=*/true},
    true,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return strovex_fuzz::RunFieldFilterInput(kTarget, data, size);
}
