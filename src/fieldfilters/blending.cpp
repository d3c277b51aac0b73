// Vertical blending: the export, the plane plan every path shares, and the
// portable variants.
#include "fieldfilters/blending.h"

#include <string.h>

#include "fieldfilters/fieldfilters.h"
#include "frame/dispatch.h"
#include "frame/picture.h"
#include "strovex.h"

namespace strovex {

namespace {

void BlendLinesPortable(const uint8_t* src, uint8_t* dst, ptrdiff_t lines, ptrdiff_t stride, ptrdiff_t n) {
  for (ptrdiff_t y = 1; y + 1 < lines; ++y) {
    const uint8_t* c = src + y * stride;
    uint8_t* out = dst + y * stride;
    for (ptrdiff_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>((c[i - stride] + 2 * c[i] + c[i + stride]) >> 2);
  }
}

// One plane of `lines` lines `stride` bytes apart: the first and last lines
// are copied whole, every interior line gets `blend_bytes` blended bytes.
void BlendPlane(const uint8_t* src, uint8_t* dst, ptrdiff_t lines, ptrdiff_t stride, ptrdiff_t blend_bytes,
                BlendLinesFn blend_lines) {
  memcpy(dst, src, stride);
  memcpy(dst + (lines - 1) * stride, src + (lines - 1) * stride, stride);
  blend_lines(src, dst, lines, stride, blend_bytes);
}

}  // namespace

int32_t BlendingRun(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t pitch, Layout layout,
                    const BlendKernels* vector) {
  if (vector != nullptr && (width % vector->group != 0 || pitch % vector->group != 0)) vector = nullptr;
  if (layout == Layout::Planar420) {
    if (!IsUsablePlanar420(width, height, pitch)) return 1;
    const Planar420Geometry g = MakePlanar420(width, height, pitch);
    // The vector paths blend whole lines, slack included; the portable path
    // the picture bytes only.
    BlendPlane(src, dst, g.height, g.pitch, vector ? g.pitch : g.width, vector ? vector->wide : BlendLinesPortable);
    const ptrdiff_t planes[2] = {g.FirstChromaPlane(), g.SecondChromaPlane()};
    for (const ptrdiff_t plane : planes)
      BlendPlane(src + plane, dst + plane, g.ChromaLines(), g.ChromaPitch(), vector ? g.ChromaPitch() : g.ChromaWidth(),
                 vector ? vector->chroma : BlendLinesPortable);
  } else {
    if (!IsUsableGeometry(width, height, pitch)) return 1;
    const Packed422Geometry g = MakePacked422(width, height, pitch);
    BlendPlane(src, dst, g.height, g.Stride(), g.LineBytes(), vector ? vector->wide : BlendLinesPortable);
  }
  return 1;
}

int32_t BlendingPlanar420Portable(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t pitch,
                                  int32_t) {
  return BlendingRun(src, dst, width, height, pitch, Layout::Planar420, nullptr);
}

int32_t BlendingPacked422Portable(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t pitch,
                                  int32_t) {
  return BlendingRun(src, dst, width, height, pitch, Layout::Packed422, nullptr);
}

namespace {
const VariantTable<FieldFilterFn> kBlendingVariants = {{
    BlendingPlanar420Portable,
    BlendingPlanar420Mmx,
    BlendingPlanar420Sse2,
    BlendingPacked422Portable,
    BlendingPacked422Mmx,
    BlendingPacked422Sse2,
}};
const Avx2Table<FieldFilterFn> kBlendingVariantsAvx2 = {{BlendingPlanar420Avx2, BlendingPacked422Avx2}};
}  // namespace

}  // namespace strovex

extern "C" STROVEX_API int32_t STROVEX_CALL Blending_Deinterlace(const uint8_t* src, uint8_t* dst, int32_t width,
                                                                 int32_t height, int32_t pitch, int32_t top_field,
                                                                 int32_t packed) {
  return strovex::Dispatch(strovex::kBlendingVariants, strovex::kBlendingVariantsAvx2, packed, width, pitch)(
      src, dst, width, height, pitch, top_field);
}
