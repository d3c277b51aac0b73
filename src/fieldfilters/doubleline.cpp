// Line doubling: the export, the line plan every path shares, and the
// portable variants.
#include "fieldfilters/doubleline.h"

#include <string.h>

#include "fieldfilters/fieldfilters.h"
#include "frame/average.h"
#include "frame/dispatch.h"
#include "frame/picture.h"
#include "strovex.h"

namespace strovex {

namespace {

void AverageRowPortable(const uint8_t* a, const uint8_t* b, uint8_t* out, ptrdiff_t n) {
  for (ptrdiff_t i = 0; i < n; ++i) out[i] = AverageFloor(a[i], b[i]);
}

}  // namespace

void DoubleLineLines(const uint8_t* src, uint8_t* dst, ptrdiff_t height, ptrdiff_t stride, ptrdiff_t copy_bytes,
                     ptrdiff_t average_bytes, bool keep_even, AverageRowFn average_row) {
  for (ptrdiff_t y = 0; y < height; ++y) {
    uint8_t* out = dst + y * stride;
    const bool kept = ((y % 2) == 0) == keep_even;
    if (kept) {
      memcpy(out, src + y * stride, copy_bytes);
    } else if (y == 0) {
      memcpy(out, src + stride, copy_bytes);
    } else if (y == height - 1) {
      memcpy(out, src + (y - 1) * stride, copy_bytes);
    } else {
      average_row(src + (y - 1) * stride, src + (y + 1) * stride, out, average_bytes);
    }
  }
}

int32_t DoubleLineRun(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t pitch, int32_t top_field,
                      Layout layout, AverageRowFn vector_row, int32_t group) {
  if (vector_row != nullptr && (width % group != 0 || pitch % group != 0)) vector_row = nullptr;
  const bool keep_even = KeepsEvenLines(top_field);
  if (layout == Layout::Planar420) {
    if (!IsUsablePlanar420(width, height, pitch)) return 0;
    const Planar420Geometry g = MakePlanar420(width, height, pitch);
    DoubleLineLines(src, dst, g.height, g.pitch, g.width, vector_row ? g.pitch : g.width, keep_even,
                    vector_row ? vector_row : AverageRowPortable);
    memcpy(dst + g.FirstChromaPlane(), src + g.FirstChromaPlane(), g.ChromaBlockSize());
  } else {
    if (!IsUsableGeometry(width, height, pitch) || height < 2) return 0;
    const Packed422Geometry g = MakePacked422(width, height, pitch);
    DoubleLineLines(src, dst, g.height, g.Stride(), g.LineBytes(), vector_row ? g.Stride() : g.LineBytes(), keep_even,
                    vector_row ? vector_row : AverageRowPortable);
  }
  return 0;
}

int32_t DoubleLinePlanar420Portable(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t pitch,
                                    int32_t top_field) {
  return DoubleLineRun(src, dst, width, height, pitch, top_field, Layout::Planar420, nullptr, 1);
}

int32_t DoubleLinePacked422Portable(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t pitch,
                                    int32_t top_field) {
  return DoubleLineRun(src, dst, width, height, pitch, top_field, Layout::Packed422, nullptr, 1);
}

namespace {
const VariantTable<FieldFilterFn> kDoubleLineVariants = {{
    DoubleLinePlanar420Portable,
    DoubleLinePlanar420Mmx,
    DoubleLinePlanar420Sse2,
    DoubleLinePacked422Portable,
    DoubleLinePacked422Mmx,
    DoubleLinePacked422Sse2,
}};
}  // namespace

}  // namespace strovex

extern "C" STROVEX_API int32_t STROVEX_CALL DoubleLine_Deinterlace(const uint8_t* src, uint8_t* dst, int32_t width,
                                                                   int32_t height, int32_t pitch, int32_t top_field,
                                                                   int32_t packed) {
  return strovex::Dispatch(strovex::kDoubleLineVariants, packed, width, pitch)(src, dst, width, height, pitch,
                                                                               top_field);
}
