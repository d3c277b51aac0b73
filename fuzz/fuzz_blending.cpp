// Fuzz target for Blending_Deinterlace: its six variants called directly
// and the export, every result compared with the path's model; the result
// is 1 on every call.
#include "field_filter_target.h"
#include "fieldfilters/fieldfilters.h"
#include "strovex.h"
#include "support/model_blending.h"

namespace {

using strovex_fuzz::Layout;
using strovex_fuzz::Path;

// Blending ignores top_field.
void Model(Path path, const strovex_fuzz::Geometry& g, int32_t, const uint8_t* src, uint8_t* dst) {
  strovex_test::ModelBlending(path, g, src, dst);
}

const strovex_fuzz::FieldFilterTarget kTarget = {
    "Blending_Deinterlace",
    Blending_Deinterlace,
    {{Layout::Planar420, Path::Portable, strovex::BlendingPlanar420Portable, "BlendingPlanar420Portable"},
     {Layout::Planar420, Path::Mmx, strovex::BlendingPlanar420Mmx, "BlendingPlanar420Mmx"},
     {Layout::Planar420, Path::Sse2, strovex::BlendingPlanar420Sse2, "BlendingPlanar420Sse2"},
     {Layout::Packed422, Path::Portable, strovex::BlendingPacked422Portable, "BlendingPacked422Portable"},
     {Layout::Packed422, Path::Mmx, strovex::BlendingPacked422Mmx, "BlendingPacked422Mmx"},
     {Layout::Packed422, Path::Sse2, strovex::BlendingPacked422Sse2, "BlendingPacked422Sse2"}},
    Model,
    strovex_fuzz::Traits{},
    true,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return strovex_fuzz::RunFieldFilterInput(kTarget, data, size);
}
