// Chroma correction: the export, its registry, the line plans every path
// shares and the portable code.
#include "chroma/chroma.h"

#include <string.h>

#include "frame/average.h"
#include "frame/picture.h"
#include "strovex.h"

namespace strovex {

namespace {

// Rebuilds the chroma lines of one field in both planes from the lines
// above and below, exactly, over the chroma width. Any nonzero low byte of
// `top_field` rebuilds the odd lines, as on the other paths.
void Planar420Portable(const uint8_t* src, uint8_t* dst, const Planar420Geometry& g, int32_t top_field) {
  const ptrdiff_t cp = g.ChromaPitch(), cw = g.ChromaWidth(), lines = g.ChromaLines();
  const ptrdiff_t first = KeepsEvenLines(top_field) ? 1 : 2;
  const ptrdiff_t planes[2] = {g.FirstChromaPlane(), g.SecondChromaPlane()};
  for (const ptrdiff_t plane : planes)
    for (ptrdiff_t r = first; r <= lines - 2; r += 2) {
      const uint8_t* above = src + plane + (r - 1) * cp;
      const uint8_t* below = above + 2 * cp;
      uint8_t* out = dst + plane + r * cp;
      for (ptrdiff_t j = 0; j < cw; ++j) out[j] = AverageFloor(above[j], below[j]);
    }
}

// The vector plan: the first and last line of each plane are copied (three
// blocks, the middle one the last line of plane one and the first line of
// plane two), then (height/4 - 1) lines of each plane are rebuilt over the
// whole chroma pitch, second plane first.
void Planar420Vector(const uint8_t* src, uint8_t* dst, const Planar420Geometry& g, int32_t top_field,
                     decltype(ChromaKernels::average_lines) average_lines) {
  const ptrdiff_t cp = g.ChromaPitch(), last = (g.ChromaLines() - 1) * cp;
  const ptrdiff_t first_plane = g.FirstChromaPlane(), second_plane = g.SecondChromaPlane();
  // memmove: src and dst are normally the same buffer.
  memmove(dst + first_plane, src + first_plane, cp);
  memmove(dst + first_plane + last, src + first_plane + last, 2 * cp);
  memmove(dst + second_plane + last, src + second_plane + last, cp);
  const ptrdiff_t n = (g.height >> 2) - 1;
  const ptrdiff_t r0 = KeepsEvenLines(top_field) ? 1 : 2;
  const ptrdiff_t planes[2] = {second_plane, first_plane};
  if (n <= 0) return;
  for (const ptrdiff_t plane : planes) average_lines(src + plane + (r0 - 1) * cp, dst + plane + r0 * cp, cp, n, cp);
}

// Lines i with t = i - A in 1..3 get ((4 - t)*A + t*B)/4 in their chroma
// bytes; luma and slack bytes are not written.
void Packed422Portable(const uint8_t* src, uint8_t* dst, const Packed422Geometry& g, int32_t top_field) {
  const ptrdiff_t S = g.Stride(), n = g.LineBytes(), last = g.height - 5;
  const bool keep_even = KeepsEvenLines(top_field);
  // Reference lines are those = 0 mod 4, or = 3 mod 4 when top_field is zero.
  const ptrdiff_t phase = keep_even ? 0 : 3;
  for (ptrdiff_t i = keep_even ? 1 : 4; i <= last; ++i) {
    const ptrdiff_t t = (i - phase) % 4;
    if (t == 0) continue;
    const uint8_t* a = src + (i - t) * S;
    const uint8_t* b = a + 4 * S;
    uint8_t* out = dst + i * S;
    for (ptrdiff_t x = 1; x < n; x += 2) out[x] = static_cast<uint8_t>(((4 - t) * a[x] + t * b[x]) >> 2);
  }
}

// The vector plan: (height/4 - 1) groups of three lines after reference
// line a0 + 4g, whole lines of 2*pitch bytes.
void Packed422Vector(const uint8_t* src, uint8_t* dst, const Packed422Geometry& g, int32_t top_field,
                     decltype(ChromaKernels::mix_lines) mix) {
  const ptrdiff_t S = g.Stride();
  const ptrdiff_t n = (g.height >> 2) - 1;
  const ptrdiff_t a0 = KeepsEvenLines(top_field) ? 0 : 3;
  if (n > 0) mix(src + a0 * S, dst + (a0 + 1) * S, S, n, S);
}

// Corrects the chroma of the picture in `dst` (normally `src` itself) with
// `kernels`, or portably when it is null.
int32_t ChromaRun(const PictureArgs& a, const ChromaKernels* k) {
  if (a.layout == Layout::Planar420) {
    if (!IsUsablePlanar420(a.width, a.height, a.pitch)) return 1;
    const Planar420Geometry g = MakePlanar420(a.width, a.height, a.pitch);
    if (k != nullptr)
      Planar420Vector(a.src, a.dst, g, a.top_field, k->average_lines);
    else
      Planar420Portable(a.src, a.dst, g, a.top_field);
  } else {
    if (!IsUsableGeometry(a.width, a.height, a.pitch)) return 1;
    const Packed422Geometry g = MakePacked422(a.width, a.height, a.pitch);
    if (k != nullptr)
      Packed422Vector(a.src, a.dst, g, a.top_field, k->mix_lines);
    else
      Packed422Portable(a.src, a.dst, g, a.top_field);
  }
  return 1;
}

const Variant<ChromaKernels> kRows[] = {
    {Layout::Planar420, Path::Portable, Isa::Baseline, 1, kNoLimits, nullptr, "ChromaPlanar420Portable"},
    {Layout::Packed422, Path::Portable, Isa::Baseline, 1, kNoLimits, nullptr, "ChromaPacked422Portable"},
#if STROVEX_X86
    {Layout::Planar420, Path::Mmx, Isa::Mmx, 8, kNoLimits, &kChromaMmx, "ChromaPlanar420Mmx"},
    {Layout::Planar420, Path::Sse2, Isa::Sse2, 16, kNoLimits, &kChromaSse2, "ChromaPlanar420Sse2"},
    {Layout::Planar420, Path::Sse2, Isa::Avx2, 16, kNoLimits, &kChromaAvx2, "ChromaPlanar420Avx2"},
    {Layout::Packed422, Path::Mmx, Isa::Mmx, 8, kNoLimits, &kChromaMmx, "ChromaPacked422Mmx"},
    {Layout::Packed422, Path::Sse2, Isa::Sse2, 16, kNoLimits, &kChromaSse2, "ChromaPacked422Sse2"},
    {Layout::Packed422, Path::Sse2, Isa::Avx2, 16, kNoLimits, &kChromaAvx2, "ChromaPacked422Avx2"},
#endif
};

}  // namespace

const Operation<ChromaKernels> kChroma = MakeOperation(kRows, ChromaRun);

}  // namespace strovex

extern "C" STROVEX_API int32_t STROVEX_CALL ChromaCorrection(const uint8_t* src, uint8_t* dst, int32_t width,
                                                             int32_t height, int32_t pitch, int32_t top_field,
                                                             int32_t packed) {
  const strovex::PictureArgs a = {src, nullptr, dst, width, height, pitch, top_field, strovex::LayoutOf(packed), 0, 0};
  return strovex::kChroma.Dispatched(a);
}
