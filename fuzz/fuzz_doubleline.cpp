// Fuzz target for DoubleLine_Deinterlace: its implementations called directly
// and the export, every result compared with the path's model (line
// doubling defines a result for every geometry). Its result has no meaning.
#include "field_filter_target.h"
#include "strovex.h"
#include "support/models.h"
#include "support/variants.h"

namespace {

const strovex_fuzz::FieldFilterTarget kTarget = {
    "DoubleLine_Deinterlace",
    DoubleLine_Deinterlace,
    [] { return strovex_test::AnyVariants(strovex::kDoubleLine); },
    strovex_test::ModelDoubleLine,
    strovex_fuzz::Traits{},
    false,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return strovex_fuzz::RunFieldFilterInput(kTarget, data, size);
}
