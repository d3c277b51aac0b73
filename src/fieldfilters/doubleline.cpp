// Line doubling: the export, the line plan every path shares, and the
// portable variants.
#include "fieldfilters/doubleline.h"

#include <string.h>

#include "frame/average.h"
#include "frame/picture.h"
#include "strovex.h"

namespace strovex {

namespace {

// Rounds through AverageFloor where the SSE2 row uses AverageCeil, so the paths need not give the
// same bytes.
void AverageRowPortable(const uint8_t* a, const uint8_t* b, uint8_t* out, ptrdiff_t n) {
  for (ptrdiff_t i = 0; i < n; ++i) out[i] = AverageFloor(a[i], b[i]);
}

// The line plan every path shares: `average_row` with `average_bytes` bytes
// per averaged line, copies of `copy_bytes` per copied line, over lines
// `stride` bytes apart.
void DoubleLineLines(const uint8_t* src, uint8_t* dst, ptrdiff_t height, ptrdiff_t stride, ptrdiff_t copy_bytes,
                     ptrdiff_t average_bytes, bool keep_even,
                     void (*average_row)(const uint8_t*, const uint8_t*, uint8_t*, ptrdiff_t)) {
  for (ptrdiff_t y = 0; y < height; ++y) {
    uint8_t* out = dst + y * stride;
    const bool kept = ((y % 2) == 0) == keep_even;
    if (kept) {
      // memcpy needs separate buffers, so src and dst must not overlap.
      memcpy(out, src + y * stride, copy_bytes);
    } else if (y == 0) {
      memcpy(out, src + stride, copy_bytes);
    } else if (y == height - 1) {
      memcpy(out, src + (y - 1) * stride, copy_bytes);
    } else {
      // Both neighbours have the opposite parity and so belong to the kept field; they are read
      // from src, never from lines already written to dst.
      average_row(src + (y - 1) * stride, src + (y + 1) * stride, out, average_bytes);
    }
  }
}

// Doubles the kept field's lines with `kernels`, or with the portable
// average when it is null.
int32_t DoubleLineRun(const PictureArgs& a, const DoubleLineKernels* kernels) {
  const int32_t width = a.width, height = a.height, pitch = a.pitch, top_field = a.top_field;
  const uint8_t* src = a.src;
  uint8_t* dst = a.dst;
  const auto vector_row = kernels != nullptr ? kernels->average_row : nullptr;
  const bool keep_even = KeepsEvenLines(top_field);
  if (a.layout == Layout::Planar420) {
    if (!IsUsablePlanar420(width, height, pitch)) return 0;
    const Planar420Geometry g = MakePlanar420(width, height, pitch);
    // Copied lines get only the picture bytes, while a vector row also writes the slack of the
    // averaged lines, up to the pitch.
    DoubleLineLines(src, dst, g.height, g.pitch, g.width, vector_row ? g.pitch : g.width, keep_even,
                    vector_row ? vector_row : AverageRowPortable);
    // Chroma is not doubled: its block is copied unchanged, with the lines of both fields.
    memcpy(dst + g.FirstChromaPlane(), src + g.FirstChromaPlane(), g.ChromaBlockSize());
  } else {
    if (!IsUsableGeometry(width, height, pitch) || height < 2) return 0;
    const Packed422Geometry g = MakePacked422(width, height, pitch);
    DoubleLineLines(src, dst, g.height, g.Stride(), g.LineBytes(), vector_row ? g.Stride() : g.LineBytes(), keep_even,
                    vector_row ? vector_row : AverageRowPortable);
  }
  // The same value as for a refused geometry, so the result does not tell whether dst was written.
  return 0;
}

// Both layouts share one kernel per instruction set, since the average treats every byte alike; a
// null kernel selects AverageRowPortable.
const Variant<DoubleLineKernels> kRows[] = {
    {Layout::Planar420, Path::Portable, Isa::Baseline, 1, kNoLimits, nullptr, "DoubleLinePlanar420Portable"},
    {Layout::Packed422, Path::Portable, Isa::Baseline, 1, kNoLimits, nullptr, "DoubleLinePacked422Portable"},
#if STROVEX_X86
    {Layout::Planar420, Path::Mmx, Isa::Mmx, 8, kNoLimits, &kDoubleLineMmx, "DoubleLinePlanar420Mmx"},
    {Layout::Planar420, Path::Sse2, Isa::Sse2, 16, kNoLimits, &kDoubleLineSse2, "DoubleLinePlanar420Sse2"},
    {Layout::Packed422, Path::Mmx, Isa::Mmx, 8, kNoLimits, &kDoubleLineMmx, "DoubleLinePacked422Mmx"},
    {Layout::Packed422, Path::Sse2, Isa::Sse2, 16, kNoLimits, &kDoubleLineSse2, "DoubleLinePacked422Sse2"},
#endif
};

}  // namespace

const Operation<DoubleLineKernels> kDoubleLine = MakeOperation(kRows, DoubleLineRun);

}  // namespace strovex

extern "C" STROVEX_API int32_t STROVEX_CALL DoubleLine_Deinterlace(const uint8_t* src, uint8_t* dst, int32_t width,
                                                                   int32_t height, int32_t pitch, int32_t top_field,
                                                                   int32_t packed) {
  const strovex::PictureArgs a = {src, nullptr, dst, width, height, pitch, top_field, strovex::LayoutOf(packed), 0, 0};
  return strovex::kDoubleLine.Dispatched(a);
}
