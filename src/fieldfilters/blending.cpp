// Vertical blending: the export, the plane plan every path shares, and the
// portable variants.
#include "fieldfilters/blending.h"

#include <string.h>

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

// Blends the picture with `kernels`, or with the portable rows when it is
// null.
int32_t BlendingRun(const PictureArgs& a, const BlendKernels* vector) {
  const int32_t width = a.width, height = a.height, pitch = a.pitch;
  const uint8_t* src = a.src;
  uint8_t* dst = a.dst;
  if (a.layout == Layout::Planar420) {
    if (!IsUsablePlanar420(width, height, pitch)) return 1;
    const Planar420Geometry g = MakePlanar420(width, height, pitch);
    // The vector paths blend whole lines, slack included; the portable path
    // the picture bytes only.
    BlendPlane(src, dst, g.height, g.pitch, vector ? g.pitch : g.width,
               vector ? vector->luma_or_packed : BlendLinesPortable);
    const ptrdiff_t planes[2] = {g.FirstChromaPlane(), g.SecondChromaPlane()};
    for (const ptrdiff_t plane : planes)
      BlendPlane(src + plane, dst + plane, g.ChromaLines(), g.ChromaPitch(), vector ? g.ChromaPitch() : g.ChromaWidth(),
                 vector ? vector->chroma : BlendLinesPortable);
  } else {
    if (!IsUsableGeometry(width, height, pitch)) return 1;
    const Packed422Geometry g = MakePacked422(width, height, pitch);
    BlendPlane(src, dst, g.height, g.Stride(), g.LineBytes(), vector ? vector->luma_or_packed : BlendLinesPortable);
  }
  return 1;
}

const Variant<BlendKernels> kRows[] = {
    {Layout::Planar420, Path::Portable, Isa::Baseline, 1, kNoLimits, nullptr, "BlendingPlanar420Portable"},
    {Layout::Packed422, Path::Portable, Isa::Baseline, 1, kNoLimits, nullptr, "BlendingPacked422Portable"},
#if STROVEX_X86
    {Layout::Planar420, Path::Mmx, Isa::Mmx, 8, kNoLimits, &kBlendMmx, "BlendingPlanar420Mmx"},
    {Layout::Planar420, Path::Sse2, Isa::Sse2, 16, kNoLimits, &kBlendSse2, "BlendingPlanar420Sse2"},
    {Layout::Planar420, Path::Sse2, Isa::Avx2, 16, kNoLimits, &kBlendAvx2, "BlendingPlanar420Avx2"},
    {Layout::Packed422, Path::Mmx, Isa::Mmx, 8, kNoLimits, &kBlendMmx, "BlendingPacked422Mmx"},
    {Layout::Packed422, Path::Sse2, Isa::Sse2, 16, kNoLimits, &kBlendSse2, "BlendingPacked422Sse2"},
    {Layout::Packed422, Path::Sse2, Isa::Avx2, 16, kNoLimits, &kBlendAvx2, "BlendingPacked422Avx2"},
#endif
};

}  // namespace

const Operation<BlendKernels> kBlending = MakeOperation(kRows, BlendingRun);

}  // namespace strovex

extern "C" STROVEX_API int32_t STROVEX_CALL Blending_Deinterlace(const uint8_t* src, uint8_t* dst, int32_t width,
                                                                 int32_t height, int32_t pitch, int32_t top_field,
                                                                 int32_t packed) {
  const strovex::PictureArgs a = {src, nullptr, dst, width, height, pitch, top_field, strovex::LayoutOf(packed), 0, 0};
  return strovex::kBlending.Dispatched(a);
}
