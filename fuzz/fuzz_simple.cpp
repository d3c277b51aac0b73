// Fuzz target for Simple_Deinterlace: its six variants called directly and
// the export, on separate buffers and in place, every result compared with
// the path's model; the result is 1 on every call.
#include "field_filter_target.h"
#include "fieldfilters/fieldfilters.h"
#include "strovex.h"
#include "support/model_sixtap.h"

namespace {

using strovex_fuzz::Layout;
using strovex_fuzz::Path;

const strovex_fuzz::FieldFilterTarget kTarget = {
    "Simple_Deinterlace",
    Simple_Deinterlace,
    {{Layout::Planar420, Path::Portable, strovex::SimplePlanar420Portable, "SimplePlanar420Portable"},
     {Layout::Planar420, Path::Mmx, strovex::SimplePlanar420Mmx, "SimplePlanar420Mmx"},
     {Layout::Planar420, Path::Sse2, strovex::SimplePlanar420Sse2, "SimplePlanar420Sse2"},
     {Layout::Packed422, Path::Portable, strovex::SimplePacked422Portable, "SimplePacked422Portable"},
     {Layout::Packed422, Path::Mmx, strovex::SimplePacked422Mmx, "SimplePacked422Mmx"},
     {Layout::Packed422, Path::Sse2, strovex::SimplePacked422Sse2, "SimplePacked422Sse2"}},
    strovex_test::ModelSimpleDeinterlace,
    strovex_fuzz::Traits{/*two_pictures=*/false, /*in_place=*/true},
    true,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return strovex_fuzz::RunFieldFilterInput(kTarget, data, size);
}
