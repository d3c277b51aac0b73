// Fuzz target for ChromaCorrection: its implementations called directly and
// the export, in place and on a separate dst (which starts as a copy of src
// or as unrelated bytes), every result compared with the path's model; the
// result is 1 on every call.
#include "chroma/chroma.h"
#include "field_filter_target.h"
#include "strovex.h"
#include "support/model_chroma.h"
#include "support/variants.h"

namespace {

const strovex_fuzz::FieldFilterTarget kTarget = {
    "ChromaCorrection",
    ChromaCorrection,
    [] { return strovex_test::AnyVariants(strovex::kChroma); },
    strovex_test::ModelChromaCorrection,
    strovex_fuzz::Traits{/*two_pictures=*/false, /*in_place=*/true},
    true,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return strovex_fuzz::RunFieldFilterInput(kTarget, data, size);
}
