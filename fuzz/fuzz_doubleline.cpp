// Fuzz target for DoubleLine_Deinterlace: its six variants called directly
// and the export, every result compared with the path's model (line
// doubling defines a result for every geometry).
#include "fieldfilters/fieldfilters.h"
#include "harness.h"
#include "strovex.h"
#include "support/models.h"

namespace {

using namespace strovex_fuzz;
using Variant = strovex_test::NamedVariant<strovex::FieldFilterFn>;

const Variant kVariants[6] = {
    {Layout::Planar420, Path::Portable, strovex::DoubleLinePlanar420Portable, "DoubleLinePlanar420Portable"},
    {Layout::Planar420, Path::Mmx, strovex::DoubleLinePlanar420Mmx, "DoubleLinePlanar420Mmx"},
    {Layout::Planar420, Path::Sse2, strovex::DoubleLinePlanar420Sse2, "DoubleLinePlanar420Sse2"},
    {Layout::Packed422, Path::Portable, strovex::DoubleLinePacked422Portable, "DoubleLinePacked422Portable"},
    {Layout::Packed422, Path::Mmx, strovex::DoubleLinePacked422Mmx, "DoubleLinePacked422Mmx"},
    {Layout::Packed422, Path::Sse2, strovex::DoubleLinePacked422Sse2, "DoubleLinePacked422Sse2"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzCase c;
  if (!DecodeCase(data, size, Traits{}, &c)) return 0;
  const Variant& v = kVariants[VariantIndex(c)];
  const Geometry g = c.g;
  const int32_t field = c.top_field, packed = c.packed;
  PictureCall call;
  if (c.call_export)
    call = [=](const uint8_t* s, const uint8_t*, uint8_t* d) {
      DoubleLine_Deinterlace(s, d, g.width, g.height, g.pitch, field, packed);
    };
  else
    call = [=](const uint8_t* s, const uint8_t*, uint8_t* d) { v.fn(s, d, g.width, g.height, g.pitch, field); };
  const Path path = GroupFallback(c.path, g.width, g.pitch);
  const PictureCall model = [=](const uint8_t* s, const uint8_t*, uint8_t* d) {
    strovex_test::ModelDoubleLine(path, g, field, s, d);
  };
  RunCase(c, c.call_export ? "DoubleLine_Deinterlace" : v.name, call, &model);
  return 0;
}
