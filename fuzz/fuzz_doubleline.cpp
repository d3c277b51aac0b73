// Fuzz target for DoubleLine_Deinterlace: its six variants called directly
// and the export, every result compared with the path's model (line
// doubling defines a result for every geometry). Its result has no meaning.
#include "field_filter_target.h"
#include "fieldfilters/fieldfilters.h"
#include "strovex.h"
#include "support/models.h"

namespace {

using strovex_fuzz::Layout;
using strovex_fuzz::Path;

const strovex_fuzz::FieldFilterTarget kTarget = {
    "DoubleLine_Deinterlace",
    DoubleLine_Deinterlace,
    {{Layout::Planar420, Path::Portable, strovex::DoubleLinePlanar420Portable, "DoubleLinePlanar420Portable"},
     {Layout::Planar420, Path::Mmx, strovex::DoubleLinePlanar420Mmx, "DoubleLinePlanar420Mmx"},
     {Layout::Planar420, Path::Sse2, strovex::DoubleLinePlanar420Sse2, "DoubleLinePlanar420Sse2"},
     {Layout::Packed422, Path::Portable, strovex::DoubleLinePacked422Portable, "DoubleLinePacked422Portable"},
     {Layout::Packed422, Path::Mmx, strovex::DoubleLinePacked422Mmx, "DoubleLinePacked422Mmx"},
     {Layout::Packed422, Path::Sse2, strovex::DoubleLinePacked422Sse2, "DoubleLinePacked422Sse2"}},
    strovex_test::ModelDoubleLine,
    strovex_fuzz::Traits{},
    false,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return strovex_fuzz::RunFieldFilterInput(kTarget, data, size);
}
