// Fuzz target for ChromaCorrection: its six variants called directly and
// the export, in place and on a separate dst (which starts as a copy of src
// or as unrelated bytes), every result compared with the path's model; the
// result is 1 on every call.
#include "chroma/chroma.h"
#include "field_filter_target.h"
#include "strovex.h"
#include "support/model_chroma.h"

namespace {

using strovex_fuzz::Layout;
using strovex_fuzz::Path;

const strovex_fuzz::FieldFilterTarget kTarget = {
    "ChromaCorrection",
    ChromaCorrection,
    {{Layout::Planar420, Path::Portable, strovex::ChromaCorrectionPlanar420Portable,
      "ChromaCorrectionPlanar420Portable"},
     {Layout::Planar420, Path::Mmx, strovex::ChromaCorrectionPlanar420Mmx, "ChromaCorrectionPlanar420Mmx"},
     {Layout::Planar420, Path::Sse2, strovex::ChromaCorrectionPlanar420Sse2, "ChromaCorrectionPlanar420Sse2"},
     {Layout::Packed422, Path::Portable, strovex::ChromaCorrectionPacked422Portable,
      "ChromaCorrectionPacked422Portable"},
     {Layout::Packed422, Path::Mmx, strovex::ChromaCorrectionPacked422Mmx, "ChromaCorrectionPacked422Mmx"},
     {Layout::Packed422, Path::Sse2, strovex::ChromaCorrectionPacked422Sse2, "ChromaCorrectionPacked422Sse2"}},
    strovex_test::ModelChromaCorrection,
    strovex_fuzz::Traits{/*two_pictures=*/false, /*in_place=*/true},
    true,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return strovex_fuzz::RunFieldFilterInput(kTarget, data, size);
}
